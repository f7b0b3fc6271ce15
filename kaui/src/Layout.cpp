// The layout loader: reading ".uixml" files through the toolkit's file table with libxml2 and
// building views with the registered element builders.
//
// Files and their external definitions are read through per-parse I/O over the file table and a
// per-parse external entity loader, so libxml2's process-wide input callbacks (which belong to
// the host's file layer) are never registered or removed here.
#include "kaui/src/Layout.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/tree.h>
#include <libxml/entities.h>
#include <libxml/uri.h>
#include <libxml/xmlIO.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kaui/src/CSSViewDrawer.h"
#include "kaui/src/ChatInput.h"
#include "kaui/src/ChoiceControls.h"
#include "kaui/src/ContextMenu.h"
#include "kaui/src/Control.h"
#include "kaui/src/ListView.h"
#include "kaui/src/Panel.h"
#include "kaui/src/Slider.h"
#include "kaui/src/TabView.h"
#include "kaui/src/TextControl.h"
#include "kaui/src/TextView.h"
#include "kaui/src/View.h"
#include "kaui/src/ViewDrawer.h"

namespace kaui {

namespace {

constexpr float kUnset = -10000;
// Deepest chain of includes followed.
constexpr int kMaxIncludeDepth = 8;
// Most includes read for one layout: files including each other several times would otherwise
// be built a power of the depth times.
constexpr int kMaxIncludes = 64;

// Element builders by name, looked up with the parsed name in place: one hash and one compare
// for every element built.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using BuilderTable = std::unordered_map<std::string, ElementBuilder, NameHash, std::equal_to<>>;
BuilderTable& Registry() {
    static BuilderTable registry;
    return registry;
}
bool gStandardRegistered = false;
float gDisplayW = 1024, gDisplayH = 768;
float gDesignW = 1024, gDesignH = 768;
ViewDrawerFactory* gFactory = nullptr;

// The state of the load in progress (loads do not nest, but includes do).
const FileOps* gTable = nullptr;
int gIncludeDepth = 0;
int gIncludes = 0;  // includes read for the layout in progress
std::string gDocumentPath;
// The files being built, outermost first: the layout and the includes it is inside of. A file
// named again among them would build itself inside itself (up to the depth bound, and up to the
// include count bound when it includes itself more than once), so it is left out.
std::vector<std::string> gBuilding;
// The node whose class builder is running: its standard builder does not look the class up again.
const xmlNode* gClassNode = nullptr;

// The files parsed for the load in progress, by the path they were read by, freed when it ends: a
// layout that includes a file several times builds every copy from the one parse.
struct LoadDocuments {
    std::vector<std::pair<std::string, xmlDocPtr>> read;

    ~LoadDocuments() {
        for (auto& r : read) xmlFreeDoc(r.second);
    }
    xmlDocPtr find(const char* path) const {
        for (const auto& r : read)
            if (r.first == path) return r.second;
        return nullptr;
    }
};
LoadDocuments* gLoadDocuments = nullptr;

// ---- reading through the file table -------------------------------------------------------------

struct TableInput {
    const FileOps* ops;
    FileHandle handle;
};

int tableRead(void* context, char* buffer, int length) {
    TableInput* in = static_cast<TableInput*>(context);
    if (!in->ops->read) return -1;
    const int32_t n = in->ops->read(in->handle, buffer, length);
    return n < 0 ? -1 : n;
}

int tableClose(void* context) {
    TableInput* in = static_cast<TableInput*>(context);
    if (in->ops->close) in->ops->close(in->handle);
    delete in;
    return 0;
}

TableInput* tableOpen(const FileOps* ops, const char* path) {
    if (!ops || !ops->openRead || !path) return nullptr;
    const FileHandle h = ops->openRead(path);
    if (FileHandleFailed(h)) return nullptr;
    return new TableInput{ops, h};
}

// External definitions (a layout's document type) come through the same table.
// A layout's own parse reads no file but itself (its type comes from the kept definitions, so an
// external entity is never expanded into it); the definitions' parse reads the type.
xmlParserInputPtr tableEntityLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
    if (!url || !gTable || (ctxt && ctxt->_private)) return nullptr;
    TableInput* in = tableOpen(gTable, url);
    if (!in) return nullptr;
    xmlParserInputBufferPtr buffer =
        xmlParserInputBufferCreateIO(tableRead, tableClose, in, XML_CHAR_ENCODING_NONE);
    if (!buffer) {
        tableClose(in);
        return nullptr;
    }
    xmlParserInputPtr input = xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE);
    if (!input) {
        xmlFreeParserInputBuffer(buffer);
        return nullptr;
    }
    input->filename = reinterpret_cast<const char*>(xmlStrdup(BAD_CAST url));
    return input;
}

// ---- external definitions, read once --------------------------------------------------------
//
// Every layout names the same document type (the string tables), and reading it is most of the
// cost of a layout. Each document type is parsed once into a document of its own (a placeholder
// root under the type, so libxml2 owns the declarations and their names as in any document) and
// kept; a layout's parse takes its entities from there through the entity look-up instead of
// reading the type again. Entities are substituted while parsing: a layout keeps no references
// into the kept declarations, and the node lists libxml2 hangs on an entity it expanded are freed
// after each parse, while the layout that made them is still alive.

struct Definitions {
    FileHandle (*openRead)(const char* path);  // the table it was read through
    std::string uri;
    xmlDocPtr holder;
};
// Never destroyed: kept types live until the process ends (or the host forgets them).
std::vector<Definitions>& DefinitionsCache() {
    static auto* cache = new std::vector<Definitions>;
    return *cache;
}

// One parse's state, reached from libxml2's callbacks through the parser context.
struct ParseState {
    xmlDocPtr definitions = nullptr;
    std::vector<xmlEntityPtr> expanded;  // kept entities handed to this parse
};

// The document holding the parsed type of that (resolved) address, read through the current
// table on first use; null when it cannot be read (not kept, so a file that appears later is read
// then).
xmlDocPtr definitionsFor(const char* uri) {
    for (const Definitions& d : DefinitionsCache())
        if (d.openRead == gTable->openRead && d.uri == uri) return d.holder;
    // A placeholder document of that type; without a base address of its own the address is
    // used as it is.
    const std::string address(uri);
    if (address.find('"') != std::string::npos) return nullptr;
    const std::string text = "<!DOCTYPE d SYSTEM \"" + address + "\"><d/>";
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return nullptr;
    xmlDocPtr holder = xmlCtxtReadMemory(ctxt, text.data(), int(text.size()), nullptr, nullptr,
                                         XML_PARSE_RECOVER | XML_PARSE_DTDLOAD | XML_PARSE_NONET);
    xmlFreeParserCtxt(ctxt);
    if (holder && !holder->extSubset) {
        xmlFreeDoc(holder);
        holder = nullptr;
    }
    if (holder) DefinitionsCache().push_back(Definitions{gTable->openRead, uri, holder});
    return holder;
}

// The document type of a layout: the kept one, read on first use; the layout's own parse reads
// nothing.
void keptExternalSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar* systemId) {
    xmlParserCtxtPtr ctxt = static_cast<xmlParserCtxtPtr>(context);
    ParseState* state = static_cast<ParseState*>(ctxt->_private);
    if (!systemId || !state) return;
    // The address as libxml2 resolves it: relative to the document read.
    const char* base = ctxt->input && ctxt->input->filename ? ctxt->input->filename : ctxt->directory;
    xmlChar* uri = xmlBuildURI(systemId, BAD_CAST base);
    if (!uri) return;
    state->definitions = definitionsFor(reinterpret_cast<const char*>(uri));
    xmlFree(uri);
}

// Entities: libxml2's own look-up (predefined, the layout's own declarations), then the kept
// type's.
xmlEntityPtr keptGetEntity(void* context, const xmlChar* name) {
    xmlParserCtxtPtr ctxt = static_cast<xmlParserCtxtPtr>(context);
    xmlEntityPtr e = xmlSAX2GetEntity(context, name);
    ParseState* state = static_cast<ParseState*>(ctxt->_private);
    if (!e && state && state->definitions) {
        e = xmlGetDocEntity(state->definitions, name);
        if (e) state->expanded.push_back(e);
    }
    return e;
}

// Frees what libxml2 left on the kept entities while expanding them in one document. Their nodes
// were made in that document (still alive) and with its names; libxml2 hands an entity's copies
// to the entity's own document, so they are given back to the layout's before they are freed.
void releaseExpansions(ParseState& state, xmlDocPtr doc) {
    for (xmlEntityPtr e : state.expanded) {
        if (!e->children) continue;
        if (e->owner && e->children->parent == reinterpret_cast<xmlNodePtr>(e)) {
            for (xmlNodePtr c = e->children; c; c = c->next) xmlSetTreeDoc(c, doc);
            xmlFreeNodeList(e->children);
        }
        e->children = nullptr;
        e->last = nullptr;
        e->owner = 0;
    }
    state.expanded.clear();
}

// The whole file read through the table into the loader's buffer (kept from file to file, so a
// read allocates nothing once it has held the largest layout); its length, or -1 (with the
// reason printed) when it does not open, a read fails or it is larger than a layout may be.
int64_t readWhole(const char* path, const char** bytes) {
    constexpr size_t kMaxLayoutBytes = 16u << 20;
    constexpr int32_t kChunk = 16384;
    static std::string buffer;
    const FileOps* ops = gTable;
    const FileHandle h = ops && ops->openRead && path ? ops->openRead(path) : FileHandle(0);
    if (FileHandleFailed(h)) {
        std::fprintf(stderr, "layout: cannot open %s\n", path ? path : "(null)");
        return -1;
    }
    size_t used = 0;
    int32_t n = 0;
    do {
        if (buffer.size() < used + size_t(kChunk)) buffer.resize(used + size_t(kChunk));
        n = ops->read ? ops->read(h, buffer.data() + used, kChunk) : -1;
        if (n > 0) used += size_t(n);
    } while (n > 0 && used <= kMaxLayoutBytes);
    if (ops->close) ops->close(h);
    if (n < 0) {
        std::fprintf(stderr, "layout: cannot read %s\n", path);
        return -1;
    }
    if (used > kMaxLayoutBytes) {
        std::fprintf(stderr, "layout: %s is larger than %zu bytes\n", path, kMaxLayoutBytes);
        return -1;
    }
    *bytes = buffer.data();
    return int64_t(used);
}

// One parser context serves every layout read: loads do not nest while a document is parsed (an
// include is read while its parent is built), and a context's set-up and its name dictionary
// cost more than parsing a small layout. Never freed, as the kept definitions.
xmlParserCtxtPtr layoutContext() {
    static xmlParserCtxtPtr ctxt = [] {
        xmlParserCtxtPtr c = xmlNewParserCtxt();
        if (c) {
            c->sax->externalSubset = keptExternalSubset;
            c->sax->getEntity = keptGetEntity;
        }
        return c;
    }();
    return ctxt;
}

// Parses the file with the loader's options (recover, the document type's entities substituted);
// null when it cannot be read or parsed.
xmlDocPtr readDocument(const char* path) {
    const char* bytes = nullptr;
    const int64_t length = readWhole(path, &bytes);
    xmlParserCtxtPtr ctxt = layoutContext();
    if (length < 0 || !ctxt) return nullptr;
    xmlCtxtReset(ctxt);
    ParseState state;
    ctxt->_private = &state;
    xmlCtxtUseOptions(ctxt, XML_PARSE_RECOVER | XML_PARSE_NOENT | XML_PARSE_NONET);
    xmlDocPtr doc = nullptr;
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateMem(bytes, int(length), XML_CHAR_ENCODING_NONE);
    xmlParserInputPtr input = buffer ? xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE) : nullptr;
    if (!input && buffer) xmlFreeParserInputBuffer(buffer);
    if (input && xmlPushInput(ctxt, input) >= 0) {
        // Relative addresses (the document type's) resolve against the file's own.
        ctxt->input->filename = reinterpret_cast<const char*>(xmlStrdup(BAD_CAST path));
        xmlExternalEntityLoader previous = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(tableEntityLoader);
        xmlParseDocument(ctxt);
        xmlSetExternalEntityLoader(previous);
        doc = ctxt->myDoc;
        ctxt->myDoc = nullptr;
    }
    releaseExpansions(state, doc);
    // Nothing of this parse stays on the context but its dictionary (which the document shares).
    xmlCtxtReset(ctxt);
    ctxt->_private = nullptr;
    if (doc && !xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    if (!doc) std::fprintf(stderr, "layout: %s does not parse\n", path);
    return doc;
}

// The file parsed once for the load in progress (owned by it until it ends); null when it cannot
// be read or parsed (tried again when named again).
xmlDocPtr loadDocument(const char* path) {
    if (!gLoadDocuments) return nullptr;
    if (xmlDocPtr doc = gLoadDocuments->find(path)) return doc;
    xmlDocPtr doc = readDocument(path);
    if (doc) gLoadDocuments->read.emplace_back(path, doc);
    return doc;
}

// ---- attributes ---------------------------------------------------------------------------------

// An attribute's text: its one text node read in place, else its nodes joined into *joined.
const char* attrValue(const xmlNode* node, const xmlAttr* a, std::string* joined) {
    const xmlNode* text = a->children;
    if (text && !text->next && text->type == XML_TEXT_NODE)
        return text->content ? reinterpret_cast<const char*>(text->content) : "";
    joined->clear();
    if (xmlChar* v = xmlNodeListGetString(node->doc, text, 1)) {
        joined->assign(reinterpret_cast<const char*>(v));
        xmlFree(v);
    }
    return joined->c_str();
}

// An attribute's text: read in place when it is one text node, else joined into a copy.
struct AttrText {
    const char* text = nullptr;
    std::string joined;

    const char* c_str() const { return text ? text : ""; }
    bool empty() const { return !text || !text[0]; }
    bool operator==(const char* other) const { return text && std::strcmp(text, other) == 0; }
};

// The element's own attribute of that name (a layout's document type declares no attribute
// defaults).
const xmlAttr* findAttr(const xmlNode* node, const char* name) {
    for (const xmlAttr* a = node->properties; a; a = a->next)
        if (a->name && a->name[0] == static_cast<xmlChar>(name[0]) &&
            std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0)
            return a;
    return nullptr;
}

bool attr(const xmlNode* node, const char* name, AttrText* out) {
    const xmlAttr* a = findAttr(node, name);
    out->text = a ? attrValue(node, a, &out->joined) : nullptr;
    return a != nullptr;
}

bool attr(const xmlNode* node, const char* name, std::string* out) {
    out->clear();
    AttrText t;
    if (!attr(node, name, &t)) return false;
    out->assign(t.c_str());
    return true;
}

// A number of a layout as atof reads it: most are short whole numbers ("312", "-20"), read here
// without the general conversion (exactly: below 2^24 a float holds every whole number).
float layoutNumber(const char* text) {
    const char* p = text[0] == '-' ? text + 1 : text;
    int32_t v = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9' && digits < 7; ++p, ++digits) v = v * 10 + (*p - '0');
    if (*p || digits == 0) return float(std::atof(text));
    return text[0] == '-' ? -float(v) : float(v);
}

bool attrFloat(const xmlNode* node, const char* name, float* out) {
    AttrText s;
    if (!attr(node, name, &s)) return false;
    *out = layoutNumber(s.c_str());
    return true;
}

bool attrInt(const xmlNode* node, const char* name, int32_t* out) {
    AttrText s;
    if (!attr(node, name, &s)) return false;
    *out = int32_t(std::atoi(s.c_str()));
    return true;
}

bool attrBool(const xmlNode* node, const char* name, bool* out) {
    AttrText s;
    if (!attr(node, name, &s)) return false;
    *out = ParseBoolAttribute(s.c_str());
    return true;
}

Scalar wideScalar(const AttrText& utf8) { return Scalar(UTF8ToWide(utf8.c_str())); }

// ---- building -----------------------------------------------------------------------------------

const char* const kEvents[] = {"onclick",    "onload",      "onunload",     "ondrag",
                               "onshow",     "onhide",      "onupdate",     "onenter",
                               "onmouseenter", "onmouseexit", "onmouseover", "onselect",
                               "ondblselect", "ondblclick", "onmousedown",  "onrightclick"};

View* buildViews(const xmlNode* node, View* parent);

// Whether any attribute of the element may be a handler (its name begins with "on").
bool hasHandlers(const xmlNode* node) {
    for (const xmlAttr* a = node->properties; a; a = a->next)
        if (a->name && a->name[0] == 'o' && a->name[1] == 'n') return true;
    return false;
}

View* buildElement(const xmlNode* node, View* parent) {
    if (node->type != XML_ELEMENT_NODE || !node->name) return nullptr;
    auto& reg = Registry();
    const auto found = reg.find(std::string_view(reinterpret_cast<const char*>(node->name)));
    ElementBuilder builder = found != reg.end() ? found->second : nullptr;
    View* view = builder ? builder(node, parent) : nullptr;
    if (view) {
        Message* attrs = view->Attributes();
        AttrText text;
        if (hasHandlers(node))
            for (const char* ev : kEvents)
                if (attr(node, ev, &text)) attrs->AddString((std::string("dom/") + ev).c_str(), text.c_str());
        if (dynamic_cast<TabView*>(view) && attr(node, "ontab", &text)) attrs->AddString("dom/ontab", text.c_str());
        // An include's views, and views their builder placed (list rows), are in the tree
        // already. A view its parent refuses (a loop of menus) is not kept.
        const bool included = std::strcmp(reinterpret_cast<const char*>(node->name), "include") == 0;
        // A context menu is no page: a stack or tab view hides the pages it is given, and a
        // hidden menu closes itself (at once, as no loop defers the close while a layout is built).
        const bool menuAsPage = dynamic_cast<CtxMenu*>(view) &&
                                (dynamic_cast<TabView*>(parent) || dynamic_cast<StackView*>(parent));
        if (parent && !included && !view->Parent() && (menuAsPage || parent->AddChild(view) != 0)) {
            delete view;
            return nullptr;
        }
    }
    // Children go under the view, else under the parent; with neither (an element at the top
    // that builds nothing) they would belong to nothing, and are not built.
    if (view || parent) buildViews(node->children, view ? view : parent);
    return view;
}

View* buildViews(const xmlNode* node, View* parent) {
    View* last = nullptr;
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        last = buildElement(node, parent);
    }
    return last;
}

// The view of a class builder when the element names a registered class, else null.
View* classView(const xmlNode* node, View* parent) {
    if (node == gClassNode) return nullptr;
    AttrText cls;
    if (!attr(node, "class", &cls) || cls.empty()) return nullptr;
    auto& reg = Registry();
    auto it = reg.find(std::string_view(cls.c_str()));
    if (it == reg.end() || !it->second) return nullptr;
    const xmlNode* saved = gClassNode;
    gClassNode = node;
    View* view = it->second(node, parent);
    gClassNode = saved;
    if (view) view->Attributes()->AddString("dom/class", cls.c_str());
    return view;
}

template <class T>
View* makeView(const xmlNode* node, View* parent) {
    View* v = classView(node, parent);
    return v ? v : new T;
}

// The element's view (of its class, or a new T) with the attributes every element takes; the
// whole builder of the elements that take no others.
template <class T>
View* buildPlain(const xmlNode* n, View* p) {
    View* v = makeView<T>(n, p);
    ApplyCommonAttributes(n, v, p);
    return v;
}

void applyLabel(const xmlNode* node, View* view) {
    Control* c = dynamic_cast<Control*>(view);
    if (!c) return;
    AttrText s;
    if (attr(node, "label", &s)) c->Label() = UTF8ToWide(s.c_str());
    if (attr(node, "checked", &s)) c->SetValue(Scalar(s == "true"));
}

bool alignValue(const AttrText& s, int32_t* out) {
    if (s == "center") *out = 1;
    else if (s == "left") *out = 0;
    else if (s == "right") *out = 2;
    else return false;
    return true;
}

// "value", "label" and "align" of captions, panels and context menus.
void applyCaptionText(const xmlNode* node, View* view) {
    AttrText s;
    if (attr(node, "value", &s)) view->SetValue(wideScalar(s));
    if (attr(node, "label", &s)) view->SetValue(wideScalar(s));
    if (!attr(node, "align", &s)) return;
    int32_t a;
    if (!alignValue(s, &a)) return;
    if (Caption* c = dynamic_cast<Caption*>(view)) c->SetAlignment(a);
    if (Panel* p = dynamic_cast<Panel*>(view)) p->SetAlignment(a);
}

GraphicsContext::TextureInfo loadSrc(const xmlNode* node, const char* name) {
    AttrText s;
    if (!attr(node, name, &s) || !GetTextureLoader()) return GraphicsContext::TextureInfo();
    return LoadTexture(s.c_str(), false);
}

View* buildWindow(const xmlNode* n, View* p) {
    View* v = buildPlain<View>(n, p);
    v->SetWindow(true);
    return v;
}

View* buildViewport(const xmlNode* n, View* p) {
    View* v = buildPlain<View>(n, p);
    v->SetAcceptsMouseClicks(false);
    v->MoveTo(0, 0);
    v->ResizeTo(gDisplayW, gDisplayH);
    return v;
}

View* buildImage(const xmlNode* n, View* p) {
    View* v = buildPlain<ImageView>(n, p);
    if (ImageView* iv = dynamic_cast<ImageView*>(v)) iv->SetTexture(loadSrc(n, "src"));
    return v;
}

View* buildStencil(const xmlNode* n, View* p) {
    View* v = buildPlain<StencilView>(n, p);
    if (StencilView* sv = dynamic_cast<StencilView*>(v)) sv->SetMask(loadSrc(n, "src"));
    return v;
}

View* buildCaption(const xmlNode* n, View* p) {
    View* v = buildPlain<Caption>(n, p);
    if (Caption* c = dynamic_cast<Caption*>(v)) {
        applyCaptionText(n, v);
        if (c->Width() <= 0 || c->Height() <= 0) {
            c->SetAutoSize(true);
            c->SetTextChanged(true);
        }
    }
    return v;
}

View* buildPanel(const xmlNode* n, View* p) {
    View* v = buildPlain<Panel>(n, p);
    if (dynamic_cast<Panel*>(v)) applyCaptionText(n, v);
    return v;
}

View* buildButton(const xmlNode* n, View* p) {
    View* v = buildPlain<Button>(n, p);
    if (Button* b = dynamic_cast<Button*>(v)) {
        applyLabel(n, v);
        AttrText s;
        if (attr(n, "toggle", &s)) b->SetToggle(s == "true");
    }
    return v;
}

template <class T>
View* buildLabelled(const xmlNode* n, View* p) {
    View* v = buildPlain<T>(n, p);
    if (dynamic_cast<T*>(v)) applyLabel(n, v);
    return v;
}

View* buildProgressBar(const xmlNode* n, View* p) {
    View* v = buildPlain<ProgressBar>(n, p);
    ProgressBar* bar = dynamic_cast<ProgressBar*>(v);
    if (!bar) return v;
    if (GetTextureLoader()) {
        AttrText s;
        if (attr(n, "fill", &s)) bar->SetFillTexture(LoadTexture(s.c_str(), false));
        if (attr(n, "background", &s)) bar->SetBackgroundTexture(LoadTexture(s.c_str(), false));
    }
    float f;
    if (attrFloat(n, "minvalue", &f)) bar->SetMinimum(f);
    if (attrFloat(n, "maxvalue", &f)) bar->SetMaximum(f);
    if (attrFloat(n, "value", &f)) bar->SetValue(Scalar(double(f)));
    AttrText o;
    if (attr(n, "orient", &o)) {
        if (o == "leftright") bar->SetOrientation(ProgressBar::kLeftRight);
        else if (o == "rightleft") bar->SetOrientation(ProgressBar::kRightLeft);
        else if (o == "bottomtop") bar->SetOrientation(ProgressBar::kBottomTop);
        else if (o == "topbottom") bar->SetOrientation(ProgressBar::kTopBottom);
    }
    return v;
}

View* buildSlider(const xmlNode* n, View* p) {
    AttrText o;
    attr(n, "orient", &o);
    View* v = classView(n, p);
    if (!v) v = new Slider(o == "vertical" ? Slider::kVertical : Slider::kHorizontal);
    ApplyCommonAttributes(n, v, p);
    if (Slider* s = dynamic_cast<Slider*>(v)) {
        float f;
        if (attrFloat(n, "minvalue", &f)) s->SetMinimum(f);
        if (attrFloat(n, "maxvalue", &f)) s->SetMaximum(f);
    }
    return v;
}

View* buildScrollbar(const xmlNode* n, View* p) {
    AttrText o;
    attr(n, "orient", &o);
    const bool horizontal = o == "horizontal";
    float minBar = 20, f;
    if (attrFloat(n, "minbarsize", &f)) minBar = ScaleCoordinate(horizontal ? 1 : 0, f);
    View* v = classView(n, p);
    if (!v) v = new Scrollbar(horizontal ? Scrollbar::kHorizontal : Scrollbar::kVertical, minBar);
    ApplyCommonAttributes(n, v, p);
    v->SetLayer(100);
    return v;
}

View* buildRow(const xmlNode* n, View* p) {
    View* v = buildPlain<View>(n, p);
    if (ListView* list = dynamic_cast<ListView*>(p)) list->AddRow(v, nullptr, true);
    return v;
}

View* buildTab(const xmlNode* n, View* p) {
    View* v = buildPlain<View>(n, p);
    if (TabView* tabs = dynamic_cast<TabView*>(p)) {
        TabView::Tab tab;
        AttrText s;
        if (attr(n, "label", &s)) tab.label = UTF8ToWide(s.c_str());
        tab.position = attr(n, "align", &s) && s == "right" ? 1 : 0;
        bool shown = true;
        if (attrBool(n, "showtab", &shown)) tab.visible = shown;
        tab.tooltip = v->GetTip() ? v->GetTip() : L"";
        v->SetTip(L"");
        tabs->AddTab(tab);
    }
    return v;
}

void applyText(const xmlNode* n, View* v) {
    TextView* t = dynamic_cast<TextView*>(v);
    if (!t) return;
    int32_t len;
    if (attrInt(n, "maxlength", &len)) t->SetMaxLength(len);
    float sx = 0, sy = 0;
    attrFloat(n, "fontshadowx", &sx);
    attrFloat(n, "fontshadowy", &sy);
    if (sx != 0 || sy != 0) t->SetFontShadow(sx, sy);
    xmlChar* content = xmlNodeGetContent(const_cast<xmlNode*>(n));
    if (content) {
        t->SetText(reinterpret_cast<const char*>(content));
        xmlFree(content);
    }
}

View* buildText(const xmlNode* n, View* p) {
    View* v = buildPlain<TextView>(n, p);
    applyText(n, v);
    return v;
}

View* buildTooltip(const xmlNode* n, View* p) {
    View* v = buildText(n, p);
    v->SetName(gDocumentPath.c_str());
    v->SetMaxSize(v->Width(), v->Height());
    v->Hide();
    return v;
}

template <class T>
View* buildTextControl(const xmlNode* n, View* p) {
    View* v = buildPlain<T>(n, p);
    if (TextControl* t = dynamic_cast<TextControl*>(v)) {
        int32_t i;
        if (attrInt(n, "maxlength", &i)) t->SetMaxLength(i);
        AttrText s;
        int32_t a;
        if (attr(n, "align", &s) && alignValue(s, &a)) t->SetAlignment(a);
        if (attrInt(n, "history", &i)) t->SetHistorySize(i);
    }
    return v;
}

View* buildMenuItem(const xmlNode* n, View* p) {
    PopupMenuButton* button = dynamic_cast<PopupMenuButton*>(p);
    if (!button) return nullptr;
    MenuItem* item = new MenuItem;
    if (button->GetMenu()->AddItem(item) != 0) {
        delete item;
        return nullptr;
    }
    AttrText s;
    if (attr(n, "label", &s)) item->SetLabel(UTF8ToWide(s.c_str()));
    return nullptr;
}

template <class T>
void applyMenuIndents(const xmlNode* n, View* v) {
    if (!dynamic_cast<T*>(v)) return;
    applyCaptionText(n, v);
    float f;
    if (attrFloat(n, "hindent", &f)) {
        v->SetLeftIndent(f);
        v->SetRightIndent(f);
    }
    if (attrFloat(n, "vindent", &f)) {
        v->SetTopIndent(f);
        v->SetBottomIndent(f);
    }
}

View* buildContextMenu(const xmlNode* n, View* p) {
    View* v = buildPlain<ContextMenu>(n, p);
    applyMenuIndents<ContextMenu>(n, v);
    // Only hidden: a cascading menu the class attribute makes would close on its own Hide, and
    // without a parent yet it would delete itself before it is placed.
    v->View::Hide();
    return v;
}

View* buildCtxMenu(const xmlNode* n, View* p) {
    View* v = buildPlain<CtxMenu>(n, p);
    applyMenuIndents<CtxMenu>(n, v);
    return v;
}

View* buildInclude(const xmlNode* n, View* p) {
    AttrText file;
    if (!attr(n, "file", &file) || file.empty()) return nullptr;
    if (gIncludes >= kMaxIncludes) {
        if (gIncludes++ == kMaxIncludes)
            std::fprintf(stderr, "layout: more than %d includes in %s; the rest are left out\n", kMaxIncludes,
                         gDocumentPath.c_str());
        return nullptr;
    }
    gIncludes++;
    if (gIncludeDepth >= kMaxIncludeDepth) {
        std::fprintf(stderr, "layout: includes nested too deeply at %s\n", file.c_str());
        return nullptr;
    }
    for (const std::string& outer : gBuilding)
        if (file == outer.c_str()) {
            std::fprintf(stderr, "layout: %s is included inside itself; left out\n", file.c_str());
            return nullptr;
        }
    xmlDocPtr doc = loadDocument(file.c_str());
    if (!doc) return nullptr;
    gIncludeDepth++;
    gBuilding.emplace_back(file.c_str());
    // The included file's elements are not the one whose class builder runs.
    const xmlNode* savedClass = gClassNode;
    gClassNode = nullptr;
    View* v = buildViews(xmlDocGetRootElement(doc), p);
    gClassNode = savedClass;
    gBuilding.pop_back();
    gIncludeDepth--;
    return v;
}

bool hasNonBlank(const xmlChar* text) {
    if (!text) return false;
    for (const xmlChar* c = text; *c; c++)
        if (!std::strchr(" \t\r\n", *c)) return true;
    return false;
}

View* buildScript(const xmlNode* n, View* p) {
    if (!p) return nullptr;
    AttrText priv;
    const bool isPrivate = attr(n, "private", &priv) ? ParseBoolAttribute(priv.c_str()) : false;
    for (const xmlNode* c = n->children; c; c = c->next) {
        if (c->type != XML_TEXT_NODE && c->type != XML_COMMENT_NODE && c->type != XML_CDATA_SECTION_NODE)
            continue;
        if (!hasNonBlank(c->content)) continue;
        p->Attributes()->AddString("dom/script", reinterpret_cast<const char*>(c->content));
        p->Attributes()->AddBool("dom/script/private", isPrivate);
    }
    return nullptr;
}

void registerStandard() {
    if (gStandardRegistered) return;
    gStandardRegistered = true;
    const struct {
        const char* name;
        ElementBuilder builder;
    } kStandard[] = {
        {"view", buildPlain<View>},
        {"window", buildWindow},
        {"viewport", buildViewport},
        {"image", buildImage},
        {"stencil", buildStencil},
        {"caption", buildCaption},
        {"panel", buildPanel},
        {"button", buildButton},
        {"checkbox", buildLabelled<Checkbox>},
        {"radiobutton", buildLabelled<RadioButton>},
        {"radiogroup", buildLabelled<RadioGroup>},
        {"progressbar", buildProgressBar},
        {"slider", buildSlider},
        {"scrollbar", buildScrollbar},
        {"list", buildLabelled<ListView>},
        {"row", buildRow},
        {"stackview", buildPlain<StackView>},
        {"tabview", buildPlain<TabView>},
        {"tab", buildTab},
        {"text", buildText},
        {"tooltip", buildTooltip},
        {"console", buildPlain<ConsoleView>},
        {"textcontrol", buildTextControl<TextControl>},
        {"chatinput", buildTextControl<ChatInput>},
        {"popup", buildPlain<PopupMenuButton>},
        {"menuitem", buildMenuItem},
        {"contextmenu", buildContextMenu},
        {"ctxmenu", buildCtxMenu},
        {"mirror", buildPlain<MirrorView>},
        {"include", buildInclude},
        {"script", buildScript},
    };
    for (const auto& e : kStandard) Registry()[e.name] = e.builder;
}

// The style text as "name: value;" pairs handed to the drawer.
void applyStyle(const std::string& style, CSSViewDrawer* drawer) {
    const float s = ScaleCoordinate(0, 1);
    const char* p = style.c_str();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (*p) {
        while (*p && blank(*p)) p++;
        if (!*p) break;
        std::string name;
        while (*p && !blank(*p) && *p != ':') name += *p++;
        if (*p) p++;
        while (*p && blank(*p)) p++;
        std::string value;
        while (*p && !blank(*p) && *p != ';') value += *p++;
        if (*p) p++;
        if (!name.empty()) drawer->SetStyleProperty(name.c_str(), value.c_str(), s, s);
    }
}

}  // namespace

// ---- public ---------------------------------------------------------------------------------------

void RegisterElement(const char* name, ElementBuilder builder) {
    if (name) Registry()[name] = builder;
}

void SetDisplaySize(float width, float height) {
    gDisplayW = width;
    gDisplayH = height;
}

void SetDrawerFactory(ViewDrawerFactory* factory) { gFactory = factory; }
ViewDrawerFactory* GetDrawerFactory() { return gFactory; }

float ScaleCoordinate(int axis, float v) {
    if (axis == 1) return gDesignW != 0 ? v * gDisplayW / gDesignW : v;
    return gDesignH != 0 ? v * gDisplayH / gDesignH : v;
}

bool ParseBoolAttribute(const char* text) {
    if (!text) return true;
    return std::strcmp(text, "false") != 0 && std::strcmp(text, "no") != 0 && std::strcmp(text, "0") != 0;
}

bool LayoutAttribute(const _xmlNode* node, const char* name, std::string* out) {
    return node && name && out && attr(node, name, out);
}

namespace {

// The attributes every element takes.
enum CommonAttribute {
    kAtViewportWidth, kAtViewportHeight, kAtId, kAtEnabled, kAtMaxWidth, kAtMaxHeight, kAtWidth, kAtHeight,
    kAtX, kAtY, kAtTop, kAtRight, kAtLeft, kAtBottom, kAtRLeft, kAtRBottom, kAtRRight, kAtRTop, kAtAcceptsFocus,
    kAtFollowTop, kAtFollowLeft, kAtFollowBottom, kAtFollowRight, kAtFollowAll, kAtFollowFontWidth,
    kAtFollowFontHeight, kAtFollowFont, kAtLayer, kAtMoveOnDrag, kAtStyle, kAtAcceptMouseClick, kAtTip, kAtModal,
    kAtCommonCount
};

// The element's common attributes, found in one pass over its attribute list (the first of a
// name counts).
struct CommonAttributes {
    const xmlNode* node;
    const xmlAttr* found[kAtCommonCount] = {};
    std::string joined;

    explicit CommonAttributes(const xmlNode* n) : node(n) {
        static const std::unordered_map<std::string_view, int> kNames = {
            {"viewportwidth", kAtViewportWidth}, {"viewportheight", kAtViewportHeight}, {"id", kAtId},
            {"enabled", kAtEnabled}, {"maxwidth", kAtMaxWidth}, {"maxheight", kAtMaxHeight},
            {"width", kAtWidth}, {"height", kAtHeight}, {"x", kAtX}, {"y", kAtY}, {"top", kAtTop},
            {"right", kAtRight}, {"left", kAtLeft}, {"bottom", kAtBottom}, {"rleft", kAtRLeft},
            {"rbottom", kAtRBottom}, {"rright", kAtRRight}, {"rtop", kAtRTop},
            {"acceptsfocus", kAtAcceptsFocus}, {"followtop", kAtFollowTop}, {"followleft", kAtFollowLeft},
            {"followbottom", kAtFollowBottom}, {"followright", kAtFollowRight}, {"followall", kAtFollowAll},
            {"followfontwidth", kAtFollowFontWidth}, {"followfontheight", kAtFollowFontHeight},
            {"followfont", kAtFollowFont}, {"layer", kAtLayer}, {"moveondrag", kAtMoveOnDrag},
            {"style", kAtStyle}, {"acceptmouseclick", kAtAcceptMouseClick}, {"tip", kAtTip}, {"modal", kAtModal}};
        for (const xmlAttr* a = n->properties; a; a = a->next) {
            if (!a->name) continue;
            auto it = kNames.find(reinterpret_cast<const char*>(a->name));
            if (it != kNames.end() && !found[it->second]) found[it->second] = a;
        }
    }
    // The text of a present attribute, else null.
    const char* text(int which) { return found[which] ? attrValue(node, found[which], &joined) : nullptr; }
    bool number(int which, float* out) {
        const char* t = text(which);
        if (t) *out = layoutNumber(t);
        return t != nullptr;
    }
    bool flag(int which, bool* out) {
        const char* t = text(which);
        if (t) *out = ParseBoolAttribute(t);
        return t != nullptr;
    }
    // A scaled coordinate; `kUnset` when absent.
    float scaled(int which, int axis) {
        float f;
        return number(which, &f) ? ScaleCoordinate(axis, f) : kUnset;
    }
};

}  // namespace

void ApplyCommonAttributes(const _xmlNode* n, View* v, View* parent) {
    if (!n || !v) return;
    CommonAttributes c(n);
    const char* s;
    float f;
    bool b;
    if (gFactory) v->SetDrawerFactory(gFactory);
    if (c.number(kAtViewportWidth, &f) && f > 0) gDesignW = f;
    if (c.number(kAtViewportHeight, &f) && f > 0) gDesignH = f;
    if ((s = c.text(kAtId))) v->SetName(s);
    if (c.flag(kAtEnabled, &b)) v->SetEnable(b);
    float mw = 10000, mh = 10000;
    if (c.number(kAtMaxWidth, &f)) mw = ScaleCoordinate(1, f);
    if (c.number(kAtMaxHeight, &f)) mh = ScaleCoordinate(0, f);
    v->SetMaxSize(mw, mh);
    float W = c.scaled(kAtWidth, 1), H = c.scaled(kAtHeight, 0);
    v->ResizeTo(W, H);
    float X = c.scaled(kAtX, 1), Y = c.scaled(kAtY, 0);
    float T = c.scaled(kAtTop, 0), R = c.scaled(kAtRight, 1);
    float t;
    if ((t = c.scaled(kAtLeft, 1)) != kUnset) X = t;
    if ((t = c.scaled(kAtBottom, 0)) != kUnset) Y = t;
    if ((t = c.scaled(kAtRLeft, 1)) != kUnset) X = t;
    if ((t = c.scaled(kAtRBottom, 0)) != kUnset) Y = t;
    // Without a parent view the display stands for it.
    const float pw = parent ? parent->Width() : gDisplayW, ph = parent ? parent->Height() : gDisplayH;
    if ((t = c.scaled(kAtRRight, 1)) != kUnset) R = pw - t;
    if ((t = c.scaled(kAtRTop, 0)) != kUnset) T = ph - t;
    if (T != kUnset) {
        if (Y != kUnset)
            H = T - Y;
        else
            Y = T - H;
    } else if (Y == kUnset) {
        Y = 0;
    }
    if (X != kUnset && R != kUnset)
        W = R - X;
    else if (X == kUnset)
        X = R != kUnset ? R - W : 0;
    v->MoveTo(X, Y);
    v->ResizeTo(W, H);
    if (c.flag(kAtAcceptsFocus, &b)) v->SetAcceptsFocus(b);
    int32_t follow = v->FollowFlags();
    const struct {
        int which;
        int32_t bits;
    } kFollow[] = {{kAtFollowTop, kFollowTop},     {kAtFollowLeft, kFollowLeft},
                   {kAtFollowBottom, kFollowBottom}, {kAtFollowRight, kFollowRight},
                   {kAtFollowAll, kFollowAll},     {kAtFollowFontWidth, kFollowFontWidth},
                   {kAtFollowFontHeight, kFollowFontHeight},
                   {kAtFollowFont, kFollowFontWidth | kFollowFontHeight}};
    for (const auto& fl : kFollow)
        if (c.flag(fl.which, &b)) follow = b ? (follow | fl.bits) : (follow & ~fl.bits);
    v->SetFollowFlags(follow);
    if ((s = c.text(kAtLayer))) {
        const int32_t layer = int32_t(std::atoi(s));
        if (layer != v->Layer()) v->SetLayer(layer);
    }
    if (c.flag(kAtMoveOnDrag, &b)) v->SetMoveOnDrag(b);
    if ((s = c.text(kAtStyle)) && gFactory)
        if (CSSViewDrawer* d = dynamic_cast<CSSViewDrawer*>(v->Drawer())) applyStyle(s, d);
    if (c.flag(kAtAcceptMouseClick, &b)) v->SetAcceptsMouseClicks(b);
    if ((s = c.text(kAtTip))) v->SetTip(UTF8ToWide(s));
    if (c.flag(kAtModal, &b)) v->SetModal(b);
}

void ForgetLayoutDefinitions(const char* uri) {
    auto& cache = DefinitionsCache();
    for (auto it = cache.begin(); it != cache.end();) {
        if (!uri || it->uri == uri) {
            xmlFreeDoc(it->holder);
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

View* LoadLayout(const char* path, const FileOps* table) {
    if (!path) return nullptr;
    registerStandard();
    gDesignW = 1024;
    gDesignH = 768;
    const FileOps* savedTable = gTable;
    const std::string savedPath = gDocumentPath;
    const int savedIncludes = gIncludes;
    LoadDocuments* savedDocuments = gLoadDocuments;
    std::vector<std::string> savedBuilding;
    savedBuilding.swap(gBuilding);
    gTable = table ? table : &CurrentFileOps();
    gDocumentPath = path;
    gIncludes = 0;
    gBuilding.emplace_back(path);
    View* root = nullptr;
    {
        LoadDocuments documents;
        gLoadDocuments = &documents;
        if (xmlDocPtr doc = loadDocument(path)) root = buildViews(xmlDocGetRootElement(doc), nullptr);
    }
    gTable = savedTable;
    gDocumentPath = savedPath;
    gIncludes = savedIncludes;
    gLoadDocuments = savedDocuments;
    gBuilding.swap(savedBuilding);
    return root;
}

}  // namespace kaui
