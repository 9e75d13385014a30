#pragma once
// The keyboard letters of a box's buttons ("&Ja", "&Nein"), so that every answer has a key.
#include <QStringList>

namespace zf {

// Marks one letter of each plain text as its mnemonic, no letter twice (case ignored): the text's first
// letter or digit where it is still free, else its next free one. An "&" in a text is doubled so that it
// shows as it is. A text without a free letter stays unmarked.
QStringList withMnemonics(const QStringList& texts);

} // namespace zf
