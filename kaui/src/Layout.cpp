// Layout files are not read yet: no file builds a view.
#include "kaui/src/Layout.h"

namespace kaui {

View* LoadLayout(const char* path, const FileOps* table) { return nullptr; }

}  // namespace kaui
