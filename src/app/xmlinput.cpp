// libxml2's input routed through the file interface. The handler is registered once and kept:
// loaders release their input with fileReleaseXmlInput, which never drops it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/uri.h>
#include <libxml/xmlIO.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "app/file.h"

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

void registerHandler()
{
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
    if (!fileXmlInputRegistered())
        registerHandler();
}

void fileReleaseXmlInput()
{
    xmlCleanupInputCallbacks();
    registerHandler();
}
