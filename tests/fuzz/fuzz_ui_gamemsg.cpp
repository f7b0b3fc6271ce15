// Fuzzes the strategic news over a fuzzed strategic cell: control points, facilities and
// buildings whose parent links the input chooses (loops and dangling links included), with the
// player's mission at one of them; every news type is sent about every object. The parent walk
// must end, and nothing may read outside the records.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "client/GameClient.h"
#include "client/chat.h"
#include "client/classdata.h"
#include "support/stratfixture.h"
#include "ui/chat.h"

namespace {

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    Reader in{data, size};
    // Up to four of each kind; every parent id comes from the input.
    qx3test::SdmCell cell;
    const int cps = 1 + in.byte() % 4, facilities = in.byte() % 5, buildings = in.byte() % 5;
    for (int i = 0; i < cps; ++i) {
        qx3test::SdmCP cp;
        cp.id = uint16_t(1 + i);
        cp.name = cp.filename = "cp";
        cell.cps.push_back(cp);
    }
    for (int i = 0; i < facilities; ++i) {
        qx3test::SdmFacility f;
        f.id = uint16_t(10 + i);
        f.type = uint8_t(1 + in.byte() % 12);
        f.parent = {0, 0, uint16_t(in.byte() % 32), uint8_t(in.byte() % 4), uint8_t(in.byte() % 12)};
        f.name = f.filename = "facility";
        cell.facilities.push_back(f);
    }
    for (int i = 0; i < buildings; ++i) {
        qx3test::SdmBuilding b;
        b.id = uint16_t(20 + i);
        b.type = uint8_t(in.byte() % 7);
        b.parentId = uint16_t(in.byte() % 32);
        b.parentClass = uint8_t(in.byte() % 4);
        b.parentType = uint8_t(in.byte() % 12);
        b.name = b.filename = "building";
        cell.buildings.push_back(b);
    }
    qx3test::stratFixtureInstall({{{0, 0}, qx3test::sdmCellBytes(cell)}});
    StratDB::EnsureSupercell(0, 0);

    static bool hooked = false;
    if (!hooked) {
        // The game's own hooks, without sound or chat lines.
        GameMessageHooks h;
        h.playSound = [](const char*, float) {};
        uiChatSetGameMessageHooks(h);
        hooked = true;
    }
    qx3::Client::classdata* client = GameClient::Instance()->GetClassData();
    client->currentMission = MissionDetail{};
    client->currentMission.id = 1;
    client->currentMission.status = in.byte() % 3;
    client->currentMission.target = sdm_lookup_id{0, 0, uint16_t(in.byte() % 32), uint8_t(in.byte() % 4), 0};
    client->currentMission.origin = sdm_lookup_id{0, 0, uint16_t(in.byte() % 32), uint8_t(in.byte() % 4), 0};
    while (in.at < in.size) {
        Chat::GCIMessage news{};
        news.type = int(in.byte() % 20);
        news.object1 = sdm_lookup_id{0, 0, uint16_t(in.byte() % 32), uint8_t(in.byte() % 4), 0};
        news.object2 = sdm_lookup_id{0, 0, uint16_t(in.byte() % 32), uint8_t(in.byte() % 4), 0};
        std::snprintf(news.text, sizeof news.text, "%s", "news");
        uiChatStratNews(news, true);
        uiChatMissionConcerns(news.object1);
    }
    StratDB::SetSupercellLoader(nullptr);
    StratDB::Clear();
    return 0;
}
