// Editing: day-list interaction, entry editor rules, lists, tasks, notes.
