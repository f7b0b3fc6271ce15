// kaui layout files: building view trees from ".uixml" documents.
#pragma once

#include "kaui/src/FileAccess.h"

namespace kaui {

class View;

// Builds the view tree of a layout file read through the table (null: the current table); the
// root view, or null when the file gives none.
View* LoadLayout(const char* path, const FileOps* table = nullptr);

}  // namespace kaui
