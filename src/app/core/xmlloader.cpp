// XML loader base over libxml2's tree interface, reading through the file interface.
#include "app/core/xmlloader.h"

#include <libxml/dict.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "app/core/file.h"
#include "base/utf8.h"

namespace xmlloader_detail {

namespace {
// The first error libxml2 reported while parsing one document.
struct ParseErrors {
  bool seen = false;
  int line = 0;
  std::string message;
};

void recordError(void* userData, xmlErrorPtr error) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
  if (ctxt == nullptr || ctxt->_private == nullptr || error == nullptr) return;
  auto* errors = static_cast<ParseErrors*>(ctxt->_private);
  if (errors->seen || error->level < XML_ERR_ERROR) return;
  errors->seen = true;
  errors->line = error->line;
  errors->message = error->message ? error->message : "unknown error";
  while (!errors->message.empty() && isspace(static_cast<unsigned char>(errors->message.back())))
    errors->message.pop_back();
}

// A parser context kept for the next document of the thread: libxml2 resets a context for each read
// of a file (xmlCtxtReadFile), so one context serves every document read with the loaders' default
// options, which leave its handlers as they are. Its name dictionary is shared with the documents
// read through it (each holds a reference); a context whose dictionary has grown large is let go so
// that a run of documents with ever new names does not keep them all.
struct KeptContext {
  xmlParserCtxtPtr ctxt = nullptr;
  bool inUse = false;
  ~KeptContext() {
    if (ctxt) xmlFreeParserCtxt(ctxt);
  }
};
thread_local KeptContext t_kept;
constexpr size_t kKeptDictionaryNames = 4096;

xmlParserCtxtPtr takeContext(int options) {
  if (options != XMLLOADER_DEFAULT_OPTIONS || t_kept.inUse) return xmlNewParserCtxt();
  if (t_kept.ctxt && t_kept.ctxt->dict && size_t(xmlDictSize(t_kept.ctxt->dict)) > kKeptDictionaryNames) {
    xmlFreeParserCtxt(t_kept.ctxt);
    t_kept.ctxt = nullptr;
  }
  if (!t_kept.ctxt) t_kept.ctxt = xmlNewParserCtxt();
  if (t_kept.ctxt) t_kept.inUse = true;
  return t_kept.ctxt;
}

void giveContext(xmlParserCtxtPtr ctxt) {
  if (ctxt == t_kept.ctxt) {
    t_kept.inUse = false;
    // What the last document left that is not its own (its inputs and error) goes now, not at
    // the next read.
    xmlCtxtReset(ctxt);
  } else {
    xmlFreeParserCtxt(ctxt);
  }
}
}  // namespace

void registerInput() { fileRegisterXmlInput(); }

xmlDocPtr parse(const std::string& fileName, int options) {
  fileRegisterXmlInput();
  xmlParserCtxtPtr ctxt = takeContext(options);
  if (ctxt == nullptr) {
    printf("[XMLLoader] %s: no parser context\n", fileName.c_str());
    return nullptr;
  }
  ParseErrors errors;
  ctxt->_private = &errors;
  // Errors are collected here and reported in one line instead of libxml2's own output.
  ctxt->sax->serror = recordError;
  // Data names may use backslashes; libxml2 resolves a DTD or entity relative to the document's
  // name only across '/', so the name is handed over with slashes.
  std::string uri = fileName;
  for (char& c : uri)
    if (c == '\\') c = '/';
  xmlDocPtr doc = xmlCtxtReadFile(ctxt, uri.c_str(), nullptr, options);
  if (doc != nullptr && xmlDocGetRootElement(doc) == nullptr) {
    xmlFreeDoc(doc);
    doc = nullptr;
  }
  if (doc == nullptr) {
    if (errors.seen)
      printf("[XMLLoader] %s:%d: %s\n", fileName.c_str(), errors.line, errors.message.c_str());
    else
      printf("[XMLLoader] %s: cannot be read\n", fileName.c_str());
  } else if (errors.seen) {
    printf("[XMLLoader] %s:%d: %s (recovered)\n", fileName.c_str(), errors.line, errors.message.c_str());
  }
  ctxt->_private = nullptr;
  giveContext(ctxt);
  return doc;
}

bool load(xmlDocPtr* doc, const std::string& fileName, int options) {
  if (*doc) xmlFreeDoc(*doc);
  *doc = parse(fileName, options);
  return *doc != nullptr;
}

void release(xmlDocPtr* doc) {
  if (*doc) xmlFreeDoc(*doc);
  *doc = nullptr;
  fileReleaseXmlInput();
}

}  // namespace xmlloader_detail

XMLLoader::XMLLoader() : LoaderState(nullptr, XMLLOADER_DEFAULT_OPTIONS) {}

XMLLoader::XMLLoader(const char* fileName, Handler defaultHandler, int options) : LoaderState(fileName, options) {
  if (defaultHandler) AddDefaultHandler(defaultHandler);
}

XMLLoader::~XMLLoader() { Finish(); }

void XMLLoader::AddDefaultHandler(Handler handler) { AddHandler(XMLLOADER_DEFAULT_NAME, handler); }

void XMLLoader::AddHandler(const char* name, Handler handler) {
  if (name == nullptr || handler == nullptr) return;
  m_handlers[name] = handler;
}

bool XMLLoader::Load(void* userData) {
  if (!LoadDocument()) return false;
  Process(xmlDocGetRootElement(m_doc), userData);
  return true;
}

bool XMLLoader::Process(xmlNodePtr node, void* userData) {
  auto find = [this](const char* name) { return xmlloader_detail::lookup(m_handlers, name); };
  auto call = [this, userData](Handler h, xmlNodePtr n, bool entering) { return h(this, n, entering, userData); };
  return xmlloader_detail::walk(node, m_stopMode, find, call);
}

xmlDocPtr XMLLoader::GetDoc() { return m_doc; }

xmlNodePtr XMLLoader::GetRootNode() { return Root(); }

void XMLLoader::Finish() { ReleaseDocument(); }

void XMLLoader::Reset() {
  Finish();
  ResetState();
  m_handlers.clear();
}

namespace {
char g_valueText[256];
char g_trimText[1025];
char g_copyText[1025];

// Copies at most max bytes of UTF-8 text without splitting a character.
void copyUtf8(char* dst, const char* src, size_t max) {
  size_t len = utf8CutLength(src, strlen(src), max);
  memcpy(dst, src, len);
  dst[len] = 0;
}
}  // namespace

int xmlReadValue(xmlNodePtr node, int type, void* out, const char* attr) {
  if (node == nullptr) return 0;
  xmlChar* raw = attr ? xmlGetProp(node, reinterpret_cast<const xmlChar*>(attr)) : xmlNodeGetContent(node);
  if (raw == nullptr) return 0;
  const char* text = reinterpret_cast<const char*>(raw);
  if (out != nullptr) {
    switch (type) {
      case XMLVALUE_BOOL: *static_cast<bool*>(out) = strcasecmp(text, "true") == 0; break;
      case XMLVALUE_LONG: *static_cast<long*>(out) = atol(text); break;
      case XMLVALUE_FLOAT: *static_cast<float*>(out) = static_cast<float>(atof(text)); break;
      case XMLVALUE_DOUBLE: *static_cast<double*>(out) = atof(text); break;
      case XMLVALUE_STRING:
        copyUtf8(g_valueText, text, sizeof g_valueText - 1);
        *static_cast<const char**>(out) = g_valueText;
        break;
      default:
        if (type >= 0 && type < XMLVALUE_STRING) *static_cast<int*>(out) = atoi(text);
        break;
    }
  }
  xmlFree(raw);
  return 1;
}

const char* xmlGetString(xmlNodePtr node, const char* attr) {
  const char* text = nullptr;
  if (!xmlReadValue(node, XMLVALUE_STRING, &text, attr) || text == nullptr) return "";
  return text;
}

const char* xmlTrimText(const char* text) {
  if (text == nullptr) text = "";
  while (*text && isspace(static_cast<unsigned char>(*text))) ++text;
  copyUtf8(g_trimText, text, sizeof g_trimText - 1);
  size_t len = strlen(g_trimText);
  while (len > 0 && isspace(static_cast<unsigned char>(g_trimText[len - 1]))) g_trimText[--len] = 0;
  return g_trimText;
}

const char* xmlCopyText(const char* text) {
  copyUtf8(g_copyText, text ? text : "", sizeof g_copyText - 1);
  return g_copyText;
}
