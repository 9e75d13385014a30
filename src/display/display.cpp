// Display: designs, row layout, painting and filters.
