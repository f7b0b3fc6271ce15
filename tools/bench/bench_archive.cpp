// Reading enciphered archive members through the file interface against deciphering the same
// bytes with bare OpenSSL AES-256-ECB. The file interface adds the directory lookup, the read
// from the archive file, the member copy and the per-member key; the first ratio shows the whole
// against bare OpenSSL, the second what the file interface adds to the program's cipher alone.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/core/arcbytes.h"
#include "app/core/archive.h"
#include "app/core/file.h"
#include "support/tempdir.h"

namespace {

constexpr int kMembers = 64;
constexpr int kMemberSize = 64 * 1024;  // a multiple of 16: stored length = member length

struct Fixture {
    qx3test::TempDir dir;
    std::vector<std::string> names;
    std::vector<std::string> stored;  // each member's enciphered bytes as they lie in the archive
    bool ready = false;

    Fixture()
    {
        std::string path = dir.file("dunarc.k5bench");
        ARCSET* set = arcNewSet();
        int record = arcOpenFile(set, path.c_str(), "w+b");
        std::string text(kMemberSize, ' ');
        for (int i = 0; i < kMembers && record >= 0; i++) {
            for (int j = 0; j < kMemberSize; j++)
                text[j] = (char)('a' + (i * 7 + j) % 26);
            names.push_back("bench/member" + std::to_string(i) + ".txt");
            arcAddMember(&set->files[record], names.back().c_str(), text.data(), kMemberSize);
        }
        if (record >= 0)
            arcClose(set, record);
        arcFreeSet(set);

        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t offset = ARC_FILE_HEADER_SIZE;
        for (int i = 0; i < kMembers && offset + ARC_ENTRY_HEADER_SIZE + kMemberSize <= bytes.size(); i++) {
            stored.push_back(bytes.substr(offset + ARC_ENTRY_HEADER_SIZE, kMemberSize));
            offset += ARC_ENTRY_HEADER_SIZE + kMemberSize;
        }
        fileSetSourceMode(FILE_SOURCE_ARCHIVE);
        ready = (int)stored.size() == kMembers && arcOpen(path.c_str()) >= 0 && fileExists(names[0].c_str());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Every member read whole through the file interface; false when one reads short.
bool readAllMembers(const Fixture& f, std::vector<char>& buf)
{
    for (const std::string& name : f.names) {
        int h = fileOpen(name.c_str());
        int n = fileRead(h, buf.data(), kMemberSize);
        fileClose(h);
        if (n != kMemberSize)
            return false;
        benchmark::DoNotOptimize(buf.data());
    }
    return true;
}

// Every member's stored bytes deciphered with bare OpenSSL, one key set-up per member as each
// member has its own key.
void decipherAllMembers(const Fixture& f, EVP_CIPHER_CTX* ctx, std::vector<unsigned char>& buf)
{
    unsigned char key[32];
    for (int i = 0; i < 32; i++)
        key[i] = (unsigned char)(i * 37 + 11);
    for (const std::string& bytes : f.stored) {
        key[0] ^= 1;
        EVP_DecryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        int out = 0;
        EVP_DecryptUpdate(ctx, buf.data(), &out, (const unsigned char*)bytes.data(), kMemberSize);
        benchmark::DoNotOptimize(buf.data());
    }
}

// Every member's stored bytes deciphered by the program's cipher alone, under the member key.
void cipherAllMembers(const Fixture& f, std::vector<unsigned char>& buf)
{
    for (const std::string& bytes : f.stored) {
        arcCipherInto(bytes.data(), buf.data(), kMemberSize, ARC_DECIPHER, kMemberSize);
        benchmark::DoNotOptimize(buf.data());
    }
}

// Thread CPU seconds of one call.
template <typename F>
double cpuSeconds(F&& f)
{
    timespec start, end;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
}

// Thread CPU seconds of a call that follows an untimed one of its own (its bytes warm).
template <typename F>
double warmCpuSeconds(F&& f)
{
    f();
    return cpuSeconds(f);
}

void BM_FileInterfaceRead(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("archive fixture could not be made");
        return;
    }
    std::vector<char> buf(kMemberSize);
    for (auto _ : state) {
        if (!readAllMembers(f, buf)) {
            state.SkipWithError("short member read");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)kMembers * kMemberSize);
}

void BM_BareDecipher(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("archive fixture could not be made");
        return;
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<unsigned char> buf(kMemberSize);
    for (auto _ : state)
        decipherAllMembers(f, ctx, buf);
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(state.iterations() * (int64_t)kMembers * kMemberSize);
}

BENCHMARK(BM_FileInterfaceRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDecipher)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    // The ratios: the readers take turns over all members and each keeps its least time, the run
    // other processes disturbed least, so they stay steady on a busy machine. Each timed run
    // follows an untimed one of the same reader, so that every reader finds its own bytes as
    // warm in the caches as the others find theirs (two readers share the stored copies: timed
    // straight after the other, the second would find them warmer than the file reader finds
    // the archive).
    Fixture& f = fixture();
    if (f.ready) {
        std::vector<char> buf(kMemberSize);
        std::vector<unsigned char> plain(kMemberSize);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        double read = 1e9, bare = 1e9, own = 1e9;
        for (int round = 0; round < 25; round++) {
            read = std::min(read, warmCpuSeconds([&] { readAllMembers(f, buf); }));
            bare = std::min(bare, warmCpuSeconds([&] { decipherAllMembers(f, ctx, plain); }));
            own = std::min(own, warmCpuSeconds([&] { cipherAllMembers(f, plain); }));
        }
        EVP_CIPHER_CTX_free(ctx);
        printf("ratio file interface / bare AES-256-ECB: %.2f\n", read / bare);
        printf("ratio file interface / the program's cipher alone: %.2f\n", read / own);
    }
    benchmark::Shutdown();
    return 0;
}
