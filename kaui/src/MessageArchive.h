// The message XML archive: a kaui::Message tree stored as an XML file, read and written through
// a kaui::FileOps table.
//
//   <message what="1234">
//     <value name="n" type="long" value="5"/>
//     <message name="sub" what="0"> ... </message>
//     <scalar name="v" type="float" value="1.5"/>
//   </message>
#pragma once

#include "kaui/src/FileAccess.h"
#include "kaui/src/Message.h"

namespace kaui {

// Writes the message to `path`. What is written always parses again: text that is not valid
// UTF-8 or not allowed in XML is stored in a form the reader accepts. True when the whole
// file was written and closed.
bool WriteMessageXML(const FileAccessor& files, const Message& message, const char* path);

// Empties the message (its `what` stays unless the file gives one) and fills it from `path`.
// True when a document was parsed; a missing or malformed file leaves the message empty.
bool ReadMessageXML(const FileAccessor& files, Message& message, const char* path);

}  // namespace kaui
