// Helpers shared by the toolkit tests: a private temporary folder and deep message equality.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "kaui/src/Message.h"

// A temporary folder of the test's own, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kauitest.XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        EXPECT_NE(made, nullptr);
        path_ = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const char* name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Equal `what`, the same names in the same order with the same types and values; plain values
// byte for byte, scalars by type and text form, nested messages recursively.
inline ::testing::AssertionResult SameMessage(const kaui::Message& a, const kaui::Message& b) {
    if (a.what != b.what)
        return ::testing::AssertionFailure() << "what " << a.what << " != " << b.what;
    for (int32_t i = 0;; ++i) {
        const char *na = nullptr, *nb = nullptr;
        uint32_t ta = 0, tb = 0;
        int32_t ca = 0, cb = 0;
        int32_t ra = a.GetInfo(kaui::kAnyType, i, &na, &ta, &ca);
        int32_t rb = b.GetInfo(kaui::kAnyType, i, &nb, &tb, &cb);
        if (ra != kaui::kMsgOK || rb != kaui::kMsgOK) {
            if ((ra == kaui::kMsgOK) != (rb == kaui::kMsgOK))
                return ::testing::AssertionFailure() << "field count differs at " << i;
            return ::testing::AssertionSuccess();
        }
        if (std::strcmp(na, nb) != 0 || ta != tb || ca != cb)
            return ::testing::AssertionFailure() << "field " << na << " differs from " << nb;
        for (int32_t j = 0; j < ca; ++j) {
            const void *da = nullptr, *db = nullptr;
            int32_t sa = 0, sb = 0;
            a.FindData(na, ta, &da, &sa, j);
            b.FindData(nb, tb, &db, &sb, j);
            if (ta == kaui::kMessageType) {
                auto r = SameMessage(*static_cast<const kaui::Message*>(da),
                                     *static_cast<const kaui::Message*>(db));
                if (!r) return r << " in " << na;
            } else if (ta == kaui::kScalarType) {
                auto& x = *static_cast<const kaui::Scalar*>(da);
                auto& y = *static_cast<const kaui::Scalar*>(db);
                if (x.Type() != y.Type() || std::strcmp(x.ToString(), y.ToString()) != 0)
                    return ::testing::AssertionFailure() << "scalar " << na << ": " << x.ToString()
                                                         << " != " << y.ToString();
            } else if (sa != sb || std::memcmp(da, db, size_t(sa)) != 0) {
                return ::testing::AssertionFailure() << "value of " << na << " differs";
            }
        }
    }
}
