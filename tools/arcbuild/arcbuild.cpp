// arcbuild: packs every regular file below a folder into one data archive, using the program's
// own archive writer, so the game reads it exactly as it reads shipped archives.
//
//   arcbuild [-v] [-k KEY] FOLDER ARCHIVE
//   arcbuild -l [-k KEY] ARCHIVE          lists the members of an archive
//
// ARCHIVE's file name must begin "dunarc.k5" (the game mounts only those). Member names are the
// files' paths relative to FOLDER, normalised by the writer (lower case, '/' separators). KEY is
// the cipher key base as 64 hexadecimal digits (the settings key "archive.key"); the built-in
// default when omitted. The archive is written under a temporary name and renamed into place.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/core/archive.h"

namespace fs = std::filesystem;

namespace {

int usage()
{
    fprintf(stderr, "usage: arcbuild [-v] [-k KEY] FOLDER ARCHIVE\n"
                    "       arcbuild -l [-k KEY] ARCHIVE\n"
                    "  packs every file below FOLDER into ARCHIVE (a name beginning \"%s\")\n"
                    "  -l      list the members of ARCHIVE with their lengths and flags\n"
                    "  -v      list each member as it is added\n"
                    "  -k KEY  cipher key base, 64 hexadecimal digits (default: built in)\n",
                    ARC_PREFIX);
    return 2;
}

bool readWhole(const fs::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The files below `folder` as relative paths with '/' separators (where each entry stands, a link
// too: a folder of links to the data packs as that folder), sorted so archives are reproducible;
// `skip` (the archive being written) is left out.
std::vector<std::string> listFolder(const fs::path& folder, const fs::path& skip)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        if (fs::equivalent(it->path(), skip, ec))
            continue;
        names.push_back(it->path().lexically_relative(folder).generic_string());
    }
    if (ec)
        fprintf(stderr, "arcbuild: while listing %s: %s\n", folder.c_str(), ec.message().c_str());
    std::sort(names.begin(), names.end());
    return names;
}

// Prints every member of one archive as the reader sees it; 0, or 1 when it cannot be opened.
int listArchive(const char* path)
{
    ARCSET* set = arcNewSet();
    if (arcOpenFile(set, path, "rb") < 0) {
        fprintf(stderr, "arcbuild: cannot open %s\n", path);
        arcFreeSet(set);
        return 1;
    }
    arcFind(set, "", nullptr, nullptr);  // builds the directory
    for (int i = 0; i < set->count; i++) {
        const ARCDIRENTRY& e = set->directory[i];
        printf("%s %d%s\n", e.name, e.memberLength, (e.flags & ARC_FLAG_ENCIPHERED) ? " enciphered" : "");
    }
    arcFreeSet(set);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool verbose = false, list = false;
    const char* key = nullptr;
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-v") == 0)
            verbose = true;
        else if (strcmp(argv[i], "-l") == 0)
            list = true;
        else if (strcmp(argv[i], "-k") == 0 && i + 1 < argc)
            key = argv[++i];
        else if (argv[i][0] == '-')
            return usage();
        else
            args.push_back(argv[i]);
    }
    if (key && !arcSetCipherKey(key)) {
        fprintf(stderr, "arcbuild: the key must be 64 hexadecimal digits\n");
        return 2;
    }
    if (list)
        return args.size() == 1 ? listArchive(args[0].c_str()) : usage();
    if (args.size() != 2)
        return usage();
    fs::path folder = args[0], archive = args[1];
    if (archive.filename().string().rfind(ARC_PREFIX, 0) != 0) {
        fprintf(stderr, "arcbuild: the archive's name must begin \"%s\"\n", ARC_PREFIX);
        return 2;
    }
    if (!fs::is_directory(folder)) {
        fprintf(stderr, "arcbuild: %s is not a folder\n", folder.c_str());
        return 1;
    }
    std::string temp = archive.string() + ".tmp";
    ARCSET* set = arcNewSet();
    int record = arcOpenFile(set, temp.c_str(), "w+b");
    if (record < 0) {
        fprintf(stderr, "arcbuild: cannot create %s\n", temp.c_str());
        arcFreeSet(set);
        return 1;
    }
    int added = 0, failed = 0;
    std::set<std::string> seen;
    for (const std::string& name : listFolder(folder, archive)) {
        char normal[ARC_NAME_MAX];
        if (name.size() >= ARC_NAME_MAX) {
            fprintf(stderr, "arcbuild: %s: name longer than %d characters, skipped\n", name.c_str(),
                    ARC_NAME_MAX - 1);
            failed++;
            continue;
        }
        snprintf(normal, sizeof normal, "%s", name.c_str());
        arcNormalizeName(normal);
        if (!seen.insert(normal).second) {
            fprintf(stderr, "arcbuild: %s: same member name as an earlier file (%s), skipped\n",
                    name.c_str(), normal);
            failed++;
            continue;
        }
        std::string data;
        if (!readWhole(folder / name, data) || data.size() > (size_t)0x7fffffff - 64) {
            fprintf(stderr, "arcbuild: %s: cannot read, skipped\n", name.c_str());
            failed++;
            continue;
        }
        if (arcAddMember(&set->files[record], name.c_str(), data.data(), (int)data.size()) != 0) {
            fprintf(stderr, "arcbuild: %s: write failed\n", name.c_str());
            failed++;
            break;
        }
        added++;
        if (verbose)
            printf("%s (%zu bytes)\n", normal, data.size());
    }
    bool closed = arcClose(set, record) == 0;
    arcFreeSet(set);
    std::error_code ec;
    if (!closed || failed > 0 || (fs::rename(temp, archive, ec), ec)) {
        fprintf(stderr, "arcbuild: %s not written%s\n", archive.c_str(),
                ec ? (": " + ec.message()).c_str() : "");
        fs::remove(temp, ec);
        return 1;
    }
    printf("arcbuild: %d members in %s\n", added, archive.c_str());
    return 0;
}
