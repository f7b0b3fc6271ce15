// XML loader base: reads one XML data file through the file interface (so archives are searched as
// well) and walks its element tree depth first, calling a handler per element on entering and leaving.
#pragma once

#include <libxml/tree.h>

#include <map>
#include <string>

enum {
  XMLLOADER_DEFAULT_OPTIONS = 5,  // XML_PARSE_RECOVER | XML_PARSE_DTDLOAD
  XMLLOADER_STOP_SKIP = 1,        // a failing handler skips the rest of its element only
};

// Name under which the handler of elements without their own entry is stored.
#define XMLLOADER_DEFAULT_NAME "_DEFAULT_"

// Value types of xmlReadValue.
enum {
  XMLVALUE_BOOL = 0,
  XMLVALUE_INT = 1,
  XMLVALUE_INT2 = 2,
  XMLVALUE_LONG = 3,
  XMLVALUE_FLOAT = 4,
  XMLVALUE_DOUBLE = 5,
  XMLVALUE_STRING = 6,
};

namespace xmlloader_detail {
// Parses a file through the file interface with the given libxml2 options; logs a clear error and
// returns null when it cannot be read or parsed.
xmlDocPtr parse(const std::string& fileName, int options);
// Registers the file interface as libxml2's input.
void registerInput();
// Replaces *doc by the parsed file; false (and *doc null) when it cannot be read or parsed.
bool load(xmlDocPtr* doc, const std::string& fileName, int options);
// Frees *doc and drops input handlers others added, keeping the file interface's.
void release(xmlDocPtr* doc);

// The walk shared by both loaders. find(name) gives the handler entry or null; call(entry, node,
// entering) runs it.
template <class Find, class Call>
bool walk(xmlNodePtr node, int stopMode, Find& find, Call& call) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return true;
  const bool failResult = (stopMode == XMLLOADER_STOP_SKIP);
  auto* entry = find(reinterpret_cast<const char*>(node->name));
  if (entry && !call(*entry, node, true)) return failResult;
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
    if (!walk(child, stopMode, find, call)) return failResult;
  }
  if (entry && !call(*entry, node, false)) return failResult;
  return true;
}

// The handler stored under name, else the default one; null when there is neither.
template <class Map>
const typename Map::mapped_type* lookup(const Map& handlers, const char* name) {
  if (handlers.empty()) return nullptr;
  auto it = handlers.find(name);
  if (it == handlers.end()) it = handlers.find(XMLLOADER_DEFAULT_NAME);
  return it == handlers.end() ? nullptr : &it->second;
}

// State shared by both loaders: options, file name, stop mode and the document.
class LoaderState {
 public:
  void SetOptions(int options) { m_options = options; }
  void SetStopMode(int mode) { m_stopMode = mode; }
  void SetFileName(const char* fileName) { m_fileName = fileName ? fileName : ""; }
  const std::string& GetFileName() const { return m_fileName; }

 protected:
  // The file interface is registered as libxml2's input when the document is read (parse), not here:
  // a loader's document is always read through parse.
  LoaderState(const char* fileName, int options) : m_options(options) { SetFileName(fileName); }
  ~LoaderState() { ReleaseDocument(); }
  LoaderState(const LoaderState&) = delete;
  LoaderState& operator=(const LoaderState&) = delete;
  // Parses the file into the document; false when the name is empty or it cannot be parsed.
  bool LoadDocument() {
    if (m_fileName.empty() || !load(&m_doc, m_fileName, m_options)) return false;
    m_finished = false;
    return true;
  }
  void ReleaseDocument() {
    if (m_finished) return;
    release(&m_doc);
    m_finished = true;
  }
  // Back to the state of a new loader without a file name; input registered again.
  void ResetState() {
    ReleaseDocument();
    m_options = XMLLOADER_DEFAULT_OPTIONS;
    m_finished = false;
    m_fileName.clear();
    m_stopMode = XMLLOADER_STOP_SKIP;
    registerInput();
  }
  xmlNodePtr Root() const { return m_doc ? xmlDocGetRootElement(m_doc) : nullptr; }

  int m_options = XMLLOADER_DEFAULT_OPTIONS;
  bool m_finished = false;
  xmlDocPtr m_doc = nullptr;
  std::string m_fileName;
  int m_stopMode = XMLLOADER_STOP_SKIP;
};
}  // namespace xmlloader_detail

// Loader whose handlers are free functions.
class XMLLoader : public xmlloader_detail::LoaderState {
 public:
  typedef bool (*Handler)(XMLLoader* loader, xmlNodePtr node, bool entering, void* userData);

  XMLLoader();
  explicit XMLLoader(const char* fileName, Handler defaultHandler = nullptr, int options = XMLLOADER_DEFAULT_OPTIONS);
  virtual ~XMLLoader();

  virtual void AddDefaultHandler(Handler handler);
  virtual void AddHandler(const char* name, Handler handler);
  // True when the document was parsed, whatever the handlers returned.
  virtual bool Load(void* userData);
  virtual bool Process(xmlNodePtr node, void* userData);
  virtual xmlDocPtr GetDoc();
  virtual xmlNodePtr GetRootNode();
  // Releases the document (once). The file interface stays registered as libxml2's input.
  virtual void Finish();
  virtual void Reset();

 protected:
  std::map<std::string, Handler> m_handlers;
};

// Loader whose handlers are member functions of an owner object of class T.
template <class T>
class XMLLoader2 : public xmlloader_detail::LoaderState {
 public:
  typedef bool (T::*Handler)(xmlNodePtr node, bool entering, void* userData);

  XMLLoader2() : LoaderState(nullptr, XMLLOADER_DEFAULT_OPTIONS) {}
  explicit XMLLoader2(const char* fileName, T* owner = nullptr, Handler defaultHandler = nullptr,
                      int options = XMLLOADER_DEFAULT_OPTIONS)
      : LoaderState(fileName, options) {
    if (owner && defaultHandler) AddDefaultHandler(owner, defaultHandler);
  }
  virtual ~XMLLoader2() { Finish(); }

  virtual void AddDefaultHandler(T* owner, Handler handler) { AddHandler(XMLLOADER_DEFAULT_NAME, owner, handler); }
  virtual void AddHandler(const char* name, T* owner, Handler handler) {
    if (name == nullptr || owner == nullptr || handler == nullptr) return;
    m_handlers[name] = Entry{owner, handler};
  }
  // True when the document was parsed, whatever the handlers returned.
  virtual bool Load(void* userData) {
    if (!LoadDocument()) return false;
    Process(xmlDocGetRootElement(m_doc), userData);
    return true;
  }
  virtual bool Process(xmlNodePtr node, void* userData) {
    auto find = [this](const char* name) { return xmlloader_detail::lookup(m_handlers, name); };
    auto call = [userData](const Entry& e, xmlNodePtr n, bool entering) {
      return (e.owner->*e.handler)(n, entering, userData);
    };
    return xmlloader_detail::walk(node, m_stopMode, find, call);
  }
  // Process for each child in order; false at the first false.
  virtual bool ProcessChildren(xmlNodePtr node, void* userData) {
    if (node == nullptr) return true;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
      if (!Process(child, userData)) return false;
    }
    return true;
  }
  virtual xmlDocPtr GetDoc() { return m_doc; }
  virtual xmlNodePtr GetRootNode() { return Root(); }
  // Releases the document (once). The file interface stays registered as libxml2's input.
  virtual void Finish() { ReleaseDocument(); }
  virtual void Reset() {
    Finish();
    ResetState();
    m_handlers.clear();
  }

 protected:
  struct Entry {
    T* owner;
    Handler handler;
  };
  std::map<std::string, Entry> m_handlers;
};

// Reads an attribute (or the element's text content when attr is null) as the given type into out;
// 1 when it exists, 0 otherwise (out unchanged). Type 6 stores a pointer to a process-wide copy of
// at most 255 bytes.
int xmlReadValue(xmlNodePtr node, int type, void* out, const char* attr);
// The text of an attribute (or the content), or "" when absent; a process-wide buffer.
const char* xmlGetString(xmlNodePtr node, const char* attr);
// A copy of at most 1024 characters with surrounding white space removed; a process-wide buffer.
const char* xmlTrimText(const char* text);
// A copy of at most 1024 characters; a process-wide buffer.
const char* xmlCopyText(const char* text);
