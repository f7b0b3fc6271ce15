// The command line: building the option line and parsing it into the option variables.
#include "app/core/options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys/platform.h"

// Joins the stored user default and the program's arguments into one line of text, then reads that
// text into plain global variables. sysInitArgs runs the whole path: the line is built in gLine, a
// copy is cut into pieces, and parseOption matches each piece to a table row through which
// storeOption writes. The variables start at zero or empty, and a parse changes only those whose
// options it meets, so a second parse builds on the first.
int optHelp;
int optWidth;
int optHeight;
int optBpp;
int optAlpha;
int optHdw;
int optStencil;
int optWindow;
int optStaccato;
char optTicket[260];
char optBypass[64];
char optServerIp[64];
char optServerPort[64];
char optServerOtp[64];
char optApid[64];
char optServerProtocol[128];
int optLog;
int optSide;
int optData;
int optNowor;
int optNoinf;
int optBuild;
int optLogcomm;
int optLogfps;
int optLogweap;
char optScreen[64];
int optNospawn;
int optConsole;

// The var pointer is untyped, so a row's type code must match the variable behind it, and a string
// row must give its array's size. The null name ends parseOption's search.
const SysOption sysOptionTable[] = {
    {"help", SYSOPT_FLAG, &optHelp, 0},
    {"width", SYSOPT_INT, &optWidth, 0},
    {"height", SYSOPT_INT, &optHeight, 0},
    {"bpp", SYSOPT_INT, &optBpp, 0},
    {"alpha", SYSOPT_INT, &optAlpha, 0},
    {"hdw", SYSOPT_BOOL, &optHdw, 0},
    {"stencil", SYSOPT_BOOL, &optStencil, 0},
    {"window", SYSOPT_BOOL, &optWindow, 0},
    {"staccato", SYSOPT_BOOL, &optStaccato, 0},
    {"ticket", SYSOPT_STRING, optTicket, sizeof optTicket},
    {"bypass", SYSOPT_STRING, optBypass, sizeof optBypass},
    {"serverip", SYSOPT_STRING, optServerIp, sizeof optServerIp},
    {"serverport", SYSOPT_STRING, optServerPort, sizeof optServerPort},
    {"serverotp", SYSOPT_STRING, optServerOtp, sizeof optServerOtp},
    {"apid", SYSOPT_STRING, optApid, sizeof optApid},
    {"serverprotocol", SYSOPT_STRING, optServerProtocol, sizeof optServerProtocol},
    {"log", SYSOPT_BOOL, &optLog, 0},
    {"side", SYSOPT_INT, &optSide, 0},
    {"data", SYSOPT_BOOL, &optData, 0},
    {"nowor", SYSOPT_FLAG, &optNowor, 0},
    {"noinf", SYSOPT_FLAG, &optNoinf, 0},
    {"build", SYSOPT_FLAG, &optBuild, 0},
    {"logcomm", SYSOPT_FLAG, &optLogcomm, 0},
    {"logfps", SYSOPT_FLAG, &optLogfps, 0},
    {"logweap", SYSOPT_FLAG, &optLogweap, 0},
    {"screen", SYSOPT_STRING, optScreen, sizeof optScreen},
    {"nospawn", SYSOPT_FLAG, &optNospawn, 0},
    {"console", SYSOPT_FLAG, &optConsole, 0},
    {nullptr, 0, nullptr, 0},
};

namespace {

char gLine[SYS_OPTION_LINE_SIZE];
int gArgc;
char** gArgv;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

char lower(char c)
{
    return char(std::tolower(static_cast<unsigned char>(c)));
}

// Appends text to the option line when it fits whole; false (and a log line) when it does not.
bool appendWhole(size_t& used, const char* text)
{
    size_t n = std::strlen(text);
    // Room is needed for the blank and the NUL: with used at 1, a text of 1021 characters still
    // fits and puts the NUL at index 1023. A refusal leaves used alone, so a later, shorter text
    // can still go in.
    if (used + n + 1 >= sizeof gLine) {
        std::printf("[sysBuildCommandLine] option line full; dropped \"%.40s\"\n", text);
        return false;
    }
    std::memcpy(gLine + used, text, n);
    gLine[used + n] = ' ';
    used += n + 1;
    gLine[used] = '\0';
    return true;
}

// Stores one option's value into its variable by the row's type.
void storeOption(const SysOption& row, const char* value)
{
    switch (row.type) {
    case SYSOPT_FLAG:
        *static_cast<int*>(row.var) = 1;
        break;
    case SYSOPT_BOOL:
        if (!std::strcmp(value, "false") || !std::strcmp(value, "0"))
            *static_cast<int*>(row.var) = 0;
        else if (!std::strcmp(value, "true") || !std::strcmp(value, "1"))
            *static_cast<int*>(row.var) = 1;
        break;
    case SYSOPT_INT:
    case SYSOPT_INT3:
    case SYSOPT_INT4: {
        // Base 0 reads "0x10" as 16 and "010" as 8, and an empty value gives 0. Where long is
        // wider than int, 3000000000 is held at INT_MAX.
        long n = std::strtol(value, nullptr, 0);
        *static_cast<int*>(row.var) = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : int(n);
        break;
    }
    case SYSOPT_UNSIGNED: {
        unsigned long n = std::strtoul(value, nullptr, 0);
        *static_cast<unsigned*>(row.var) = n > UINT_MAX ? UINT_MAX : unsigned(n);
        break;
    }
    case SYSOPT_FLOAT:
        *static_cast<float*>(row.var) = float(std::strtod(value, nullptr));
        break;
    case SYSOPT_DOUBLE:
        *static_cast<double*>(row.var) = std::strtod(value, nullptr);
        break;
    case SYSOPT_STRING:
        if (row.capacity > 0) {
            char* dst = static_cast<char*>(row.var);
            std::snprintf(dst, row.capacity, "%s", value);
            if (std::strlen(value) >= row.capacity)
                std::printf("[sysParseCommandLine] value of -%s cut to %zu characters\n", row.name,
                            row.capacity - 1);
        }
        break;
    default:
        break;
    }
}

// Parses one option ("name value", "name=value", "name:value", "name \"value\"").
void parseOption(const char* piece)
{
    char name[SYS_OPTION_TOKEN_MAX + 1];
    char value[SYS_OPTION_TOKEN_MAX + 1];
    const char* p = piece;
    size_t n = 0;
    // Characters past the limit are walked over but not kept, so p still ends on the separator
    // after an overlong name.
    for (; *p && !isSpace(*p) && *p != ':' && *p != '='; ++p)
        if (n < SYS_OPTION_TOKEN_MAX)
            name[n++] = lower(*p);
    name[n] = '\0';
    while (isSpace(*p))
        ++p;
    // At most one separator is taken, with spaces allowed around it: "width = 800" and "width 800"
    // read alike.
    if (*p == ':' || *p == '=')
        ++p;
    while (isSpace(*p))
        ++p;
    n = 0;
    if (*p == '"') {
        for (++p; *p && *p != '"'; ++p)
            if (n < SYS_OPTION_TOKEN_MAX)
                value[n++] = lower(*p);
    } else {
        for (; *p && !isSpace(*p); ++p)
            if (n < SYS_OPTION_TOKEN_MAX)
                value[n++] = lower(*p);
    }
    value[n] = '\0';
    if (name[0] == '\0')
        return;
    for (const SysOption* row = sysOptionTable; row->name; ++row) {
        if (std::strcmp(row->name, name) == 0) {
            if (row->type >= SYSOPT_FLAG && row->type <= SYSOPT_STRING)
                storeOption(*row, value);
            return;
        }
    }
}

} // namespace

void sysBuildCommandLine(int argc, char** argv)
{
    size_t used = 0;
    gLine[used++] = ' ';
    gLine[used] = '\0';
    std::string stored;
    if (platDefaultsGetString("cmdline-opts", stored) && !stored.empty())
        appendWhole(used, stored.c_str());
    // The arguments come after the stored default because the parser goes left to right and a
    // later value overwrites: "-width 800" stored and "-width 1024" given leaves 1024.
    for (int i = 1; argv && i < argc; ++i)
        if (argv[i])
            appendWhole(used, argv[i]);
}

void sysInitArgs(int argc, char** argv)
{
    // The line must be built before it is parsed. Only the argv pointer is kept, so the array has
    // to outlive the use of sysGetArgs.
    sysBuildCommandLine(argc, argv);
    gArgc = argc;
    gArgv = argv;
    sysParseCommandLine();
}

void sysGetArgs(int* argc, char*** argv)
{
    if (argc)
        *argc = gArgc;
    if (argv)
        *argv = gArgv;
}

const char* sysGetCommandLine()
{
    return gLine;
}

// Only the text changes; the variables follow at the next sysParseCommandLine. The text needs a
// program name or a blank in front of its first option, or that option's name is skipped as the
// program part.
void sysSetCommandLine(const char* line)
{
    std::snprintf(gLine, sizeof gLine, "%s", line ? line : "");
}

int sysParseCommandLine()
{
    const char* p = gLine;
    // Skip the program part.
    if (*p == '"') {
        while (*p == '"')
            ++p;
        p = std::strchr(p, '"');
        if (!p)
            return 1;
        while (*p == '"')
            ++p;
    } else {
        // A line from sysBuildCommandLine opens with a blank, so its program part is empty and
        // this stops at once.
        p = std::strchr(p, ' ');
        if (!p)
            return 1;
    }
    while (isBlank(*p))
        ++p;
    if (*p != '-' && *p != '/')
        return 1;

    char work[SYS_OPTION_PARSE_MAX + 1];
    // The cutting below writes NULs, so it works on a copy and gLine stays whole for
    // sysGetCommandLine.
    std::snprintf(work, sizeof work, "%s", p);
    // The first character becomes the delimiter for the whole line: "-width 800 -bpp 32" gives an
    // empty piece, "width 800 " and "bpp 32". In a line opened with '/', a '-' is ordinary text,
    // so "/side -1" stores -1.
    const char delimiter = work[0];
    char* piece = work;
    while (piece) {
        char* next = std::strchr(piece, delimiter);
        if (next)
            *next++ = '\0';
        if (*piece)
            parseOption(piece);
        piece = next;
    }
    return 1;
}
