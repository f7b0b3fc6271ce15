// kaui layout files: ".uixml" documents whose elements name view types and whose attributes give
// geometry, behaviour, inline style and script handlers. LoadLayout builds the tree of views a
// file describes; coordinates are given for a design screen (1024 x 768 unless the file says
// otherwise) and scaled to the display size. Scripts and on* handlers are only recorded on the
// views ("dom/..." texts of their attribute message); the element script objects run them.
#pragma once

#include <string>

#include "kaui/src/FileAccess.h"

struct _xmlNode;

namespace kaui {

class View;
class ViewDrawerFactory;

// Makes the view of an element (parent may be null); null makes nothing.
typedef View* (*ElementBuilder)(const _xmlNode* node, View* parent);

// Enters or replaces the builder of an element name. The standard elements are entered on the
// first LoadLayout (replacing a host builder registered earlier under a standard name).
void RegisterElement(const char* name, ElementBuilder builder);
// The size layout coordinates are scaled to (1024 x 768 until set).
void SetDisplaySize(float width, float height);
// The factory whose drawer every built view receives (null: none).
void SetDrawerFactory(ViewDrawerFactory* factory);
ViewDrawerFactory* GetDrawerFactory();
// v scaled by display over design size: axis 1 horizontal, any other vertical.
float ScaleCoordinate(int axis, float v);
// False exactly for "false", "no" and "0" (compared exactly); true otherwise, "" included.
bool ParseBoolAttribute(const char* text);

// The attribute's text; false (and `out` left empty) when absent.
bool LayoutAttribute(const _xmlNode* node, const char* name, std::string* out);
// Applies the common attributes (drawer, id, geometry, follow flags, style, tip, ...) to a view
// built from the element; host builders used as a class get them from the standard builder.
void ApplyCommonAttributes(const _xmlNode* node, View* view, View* parent);

// Builds the view tree of a layout file read through the table (null: the current table); the
// root element's view, or null when the file cannot be read or gives none. The views come out
// unattached. A file included inside itself (directly or through other files) is left out, and
// so are includes nested deeper than a few levels and those past a bound on one layout's count.
View* LoadLayout(const char* path, const FileOps* table = nullptr);

// A layout's external document type (its entities) is read once per address and table and kept
// for later layouts. The host forgets a kept type when the file behind it changes (a language
// switch); null forgets them all. Memory files and table changes forget theirs by themselves.
void ForgetLayoutDefinitions(const char* uri = nullptr);

}  // namespace kaui
