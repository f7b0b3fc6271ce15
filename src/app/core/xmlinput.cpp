// libxml2's input routed through the file interface. The handler is registered once and kept:
// loaders release their input with fileReleaseXmlInput, which never drops it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxml/xmlIO.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/file.h"

namespace {

// A name no data file can have: opening it only proves that our handler is reached.
const char kProbeName[] = "\x01qx3-file-input-probe";
int g_probeContext;
thread_local bool t_probeSeen = false;

// libxml2 takes a null context as failure, so handle h travels as h + 1.
void* toContext(int handle) { return handle < 0 ? nullptr : (void*)(intptr_t)(handle + 1); }
int toHandle(void* context) { return (int)(intptr_t)context - 1; }

int openDirect(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= FILE_ARCHIVE_HANDLE_BASE) {
        close(fd);
        return -1;
    }
    return fd;
}

// Data names go through fileOpen; absolute paths (the settings store, tools) are plain files.
int openName(const char* name)
{
    if (strncmp(name, "file://", 7) == 0)
        name += 7;
    return name[0] == '/' ? openDirect(name) : fileOpen(name);
}

int matchAll(const char* name)
{
    if (name && strcmp(name, kProbeName) == 0)
        t_probeSeen = true;
    return 1;
}

void* openInput(const char* name)
{
    if (!name)
        return nullptr;
    if (strcmp(name, kProbeName) == 0)
        return &g_probeContext;
    int handle = openName(name);
    if (handle < 0 && strchr(name, '%')) {
        // libxml2 may hand over an escaped URI (a DTD next to a document with spaces in its name).
        char* unescaped = xmlURIUnescapeString(name, 0, nullptr);
        if (unescaped) {
            handle = openName(unescaped);
            xmlFree(unescaped);
        }
    }
    return toContext(handle);
}

int readInput(void* context, char* buffer, int length)
{
    if (context == &g_probeContext)
        return 0;
    int handle = toHandle(context);
    // A member's end reads as -1 in the file interface; libxml2 wants 0 there.
    if (fileIsArchiveHandle(handle) == 1 && fileEof(handle) == 1)
        return 0;
    return fileRead(handle, buffer, length);
}

int closeInput(void* context)
{
    if (context == &g_probeContext)
        return 0;
    fileClose(toHandle(context));
    return 0;
}

// ---- what a document may pull in ----------------------------------------------------------------
// A document names its DTD and external entities itself, so those names are outside input: they
// are read only from the data folder (through the file interface) or from beside the document
// that the program chose to open. The document itself is whatever the caller asked for.

xmlExternalEntityLoader g_nextLoader = nullptr;

// The canonical form of an existing path, or "" when it does not exist.
std::string canonical(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Canonical folder (no trailing '/') holding a path; "" when it does not exist.
std::string canonicalFolder(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return canonical(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
}

bool inside(const std::string& path, const std::string& folder)
{
    if (folder.empty() || path.empty())
        return false;
    if (folder == "/")
        return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool hasParentStep(const std::string& name)
{
    size_t at = 0;
    while ((at = name.find("..", at)) != std::string::npos) {
        bool startOk = at == 0 || name[at - 1] == '/' || name[at - 1] == '\\';
        bool endOk = at + 2 == name.size() || name[at + 2] == '/' || name[at + 2] == '\\';
        if (startOk && endOk)
            return true;
        at += 2;
    }
    return false;
}

} // namespace

int fileXmlNestedInputAllowed(const char* url, const char* documentName)
{
    if (!url || !*url)
        return 0;
    std::string name = url;
    if (name.compare(0, 7, "file://") == 0)
        name.erase(0, 7);
    else if (name.find("://") != std::string::npos)
        return 0;  // no network or other schemes
    std::string path;
    if (name[0] != '/') {
        // A data name: it must not climb out of the data folder.
        if (hasParentStep(name))
            return 0;
        if (fileGetSourceMode() == FILE_SOURCE_ARCHIVE)
            return 1;
        path = fileGetDataPrefix();
        path += name;
        for (char& c : path)
            if (c == '\\')
                c = '/';
    } else {
        path = name;
    }
    std::string real = canonical(path);
    if (real.empty())
        return 1;  // nothing there: the read fails on its own
    std::string data = fileGetDataPrefix();
    for (char& c : data)
        if (c == '\\')
            c = '/';
    if (inside(real, canonical(data)))
        return 1;
    if (documentName && documentName[0]) {
        std::string document = documentName;
        if (document.compare(0, 7, "file://") == 0)
            document.erase(0, 7);
        if (document[0] == '/' && inside(real, canonicalFolder(document)))
            return 1;
    }
    return 0;
}

namespace {

xmlParserInputPtr confinedLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt)
{
    // Only what a document pulls in is confined: the document itself opens with an empty input stack.
    if (ctxt && ctxt->inputNr > 0 && url) {
        const char* document = ctxt->inputTab[0] ? ctxt->inputTab[0]->filename : nullptr;
        if (!fileXmlNestedInputAllowed(url, document)) {
            fprintf(stderr, "[file] XML input %s refused: outside the data folder\n", url);
            return nullptr;
        }
    }
    return g_nextLoader ? g_nextLoader(url, id, ctxt) : nullptr;
}

void installLoader()
{
    xmlExternalEntityLoader current = xmlGetExternalEntityLoader();
    if (current == confinedLoader)
        return;
    // The loader found first (libxml2's own) does the reading; ours only screens the names.
    if (!g_nextLoader)
        g_nextLoader = current;
    xmlSetExternalEntityLoader(confinedLoader);
}

void registerHandler()
{
    installLoader();
    xmlRegisterDefaultInputCallbacks();  // plain files stay readable beneath ours (no-op if there)
    xmlRegisterInputCallbacks(matchAll, openInput, readInput, closeInput);
}

} // namespace

int fileXmlInputRegistered()
{
    t_probeSeen = false;
    xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateFilename(kProbeName, XML_CHAR_ENCODING_NONE);
    if (buffer)
        xmlFreeParserInputBuffer(buffer);
    return t_probeSeen ? 1 : 0;
}

void fileRegisterXmlInput()
{
    installLoader();
    if (!fileXmlInputRegistered())
        registerHandler();
}

void fileReleaseXmlInput()
{
    xmlCleanupInputCallbacks();
    registerHandler();
}
