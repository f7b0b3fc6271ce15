// The whole program's figures, measured on the program's own start-up and frame loop (the game
// starts as "Play offline" starts it, in a 1024 x 768 window; needs an X display and the demo data,
// QX3_DATA_DIR, else data/demo). tools/bench/run-all runs its modes and prints one table.
//
//   bench_program empty-window   opens a window with a GL context, swaps one frame and exits: the
//                                floor that the program's start-up is compared with
//   bench_program startup        starts the game and exits after the first drawn frame of the
//                                offline screen (the splash skipped by a key, as a person may)
//   bench_program frames [s]     the offline screen, then the world after "Play", s seconds each
//                                (10 by default): CPU seconds per second and frames per second
//   bench_program soak [cells]   in the world, the viewer travels `cells` cells east (30 by
//                                default) and back; resident memory at the start, the far end and
//                                back at the start
//   bench_program loads [n]      the program's loaders of the demo's XML tables against a bare
//                                libxml2 parse of the same files, n rounds (20 by default); the
//                                screens' start on top of their layouts apart
//   bench_program remote [s]     in the world, 10, 50 and 200 remote tanks driving circles in view
//                                and around it, fed as the server's position records (one every
//                                200 ms each): CPU seconds per second and frames per second, s
//                                seconds each (10 by default, in three turns of the counts), and
//                                200 against 10 as a ratio; with the main thread's CPU time and
//                                the triangles and draw calls of a frame at each count;
//   bench_program remote s n...  the same with n tanks, and so on, alone (to profile one count)
//
// Each mode prints "name value unit" lines that run-all gathers.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/cfgstore.h"
#include "app/core/display.h"
#include "app/core/file.h"
#include "app/core/options.h"
#include "app/core/sys.h"
#include "app/sysmain.h"
#include "client/poscodec.h"
#include "kaui/src/Layout.h"
#include "kaui/src/Viewport.h"
#include "ob/ob.h"
#include "ogl/pi.h"
#include "platform/display/window.h"
#include "rn/rn.h"
#include "trn/trn.h"
#include "trn/trnint.h"
#include "ui/input.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

namespace {

constexpr int kSpaceKey = 0x2C;  // USB usage of the space bar

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU seconds of the whole process (every thread, the GL driver's included).
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the calling thread alone (the program's main thread: the GL's own threads left
// out).
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Resident memory in MiB.
double residentMiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void figure(const char* name, double value, const char* unit)
{
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// The game as "Play offline" starts it, in a window of the design screen's size.
void startGame()
{
    static char arg0[] = "bench_program", w[] = "-window", one[] = "1", wd[] = "-width", wv[] = "1024",
                hd[] = "-height", hv[] = "768";
    static char* argv[] = {arg0, w, one, wd, wv, hd, hv, nullptr};
    sysInitArgs(7, argv);
    if (!getenv("QX3_DATA_DIR"))
        setenv("QX3_DATA_DIR", "data/demo", 1);
    cfgLoad();
    sysParseCommandLine();
    sysmainStart();
}

// Frames until the start-up callback has run and handed over: the first frame of the game.
void runFirstFrame(SysFramePacer& pacer)
{
    do
        sysmainLoopStep(pacer);
    while (sysGetStartupCallback());
}

// Frames for `seconds`; the CPU seconds per second and the frames per second.
void measureFrames(SysFramePacer& pacer, double seconds, const char* name)
{
    const double cpu0 = cpuSeconds(), t0 = now();
    int frames = 0;
    while (now() - t0 < seconds) {
        sysmainLoopStep(pacer);
        ++frames;
    }
    const double elapsed = now() - t0;
    std::string n(name);
    figure((n + ".cpu").c_str(), (cpuSeconds() - cpu0) / elapsed, "cpu-s/s");
    figure((n + ".fps").c_str(), double(frames) / elapsed, "fps");
}

// "Play" on the offline screen (200 x 40 at (412, 420) of the 1024 x 768 design screen), then
// frames until the offline menu has gone; the measure ends when the world does not come.
void play(SysFramePacer& pacer)
{
    kaui::Viewport* viewport = uiGetViewport();
    if (viewport) {
        viewport->PostMouseDown(512.0f, 440.0f, 0);
        viewport->PostMouseUp(512.0f, 440.0f, 0);
        for (int i = 0; i < 600 && uiFindView("offline"); ++i)
            sysmainLoopStep(pacer);
    }
    if (!viewport || uiFindView("offline")) {
        std::fprintf(stderr, "bench_program: \"Play\" did not bring the world into view\n");
        _exit(1);
    }
}

int emptyWindow()
{
    PlatWindowConfig config;
    config.width = 1024;
    config.height = 768;
    std::string error;
    WindowSystem& ws = windowSystem();
    if (!ws.open(config, error)) {
        std::fprintf(stderr, "bench_program: %s\n", error.c_str());
        return 1;
    }
    ws.swap();
    ws.close();
    return 0;
}

int startup()
{
    // The splash stays five seconds unless a key is pressed: the measure is of the program's own
    // work, so a key goes down now and then (as a person skips the splash) until the first frame.
    std::atomic<bool> started{false};
    std::thread presser([&started] {
        while (!started.load()) {
            if (windowSystem().isOpen()) {
                platInjectKey(kSpaceKey, true);
                platInjectKey(kSpaceKey, false);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    startGame();
    SysFramePacer pacer;
    runFirstFrame(pacer);
    started = true;
    presser.join();
    // The first frame of the offline screen is on the screen: the measured process ends here.
    std::fflush(stdout);
    _exit(0);
}

int frames(double seconds)
{
    startGame();
    SysFramePacer pacer;
    runFirstFrame(pacer);
    measureFrames(pacer, seconds, "frames.offline");
    play(pacer);
    measureFrames(pacer, seconds, "frames.world");
    _exit(0);
}

int soak(int cells)
{
    startGame();
    SysFramePacer pacer;
    runFirstFrame(pacer);
    play(pacer);
    FLOAT64VECTOR start{};
    trnGetWorldOrigin(&start);
    const double cell = double(trnGridStep()) * 32.0;
    // The camera stands where the offline game puts the viewer; it moves a quarter cell a frame.
    const int steps = cells * 4;
    auto travel = [&](int from, int to) {
        const int dir = to > from ? 1 : -1;
        for (int i = from; i != to + dir; i += dir) {
            rnSetSpawnView(start.x + double(i) * cell / 4.0, start.y, 1.5707964f, 0.1f, 25.0f);
            for (int f = 0; f < 2; ++f)
                sysmainLoopStep(pacer);
        }
        // Let the cell window settle before reading the memory.
        for (int f = 0; f < 120; ++f)
            sysmainLoopStep(pacer);
    };
    for (int f = 0; f < 120; ++f)
        sysmainLoopStep(pacer);
    const double atStart = residentMiB();
    travel(0, steps);
    const double atFarEnd = residentMiB();
    travel(steps, 0);
    const double back = residentMiB();
    figure("soak.rss.start", atStart, "MiB");
    figure("soak.rss.far", atFarEnd, "MiB");
    figure("soak.rss.back", back, "MiB");
    figure("soak.growth", (back - atStart) / atStart * 100.0, "%");
    _exit(0);
}

// The demo's XML tables: the program's loaders against a bare libxml2 tree parse of the files
// they read. Each loader runs n times in a row, as the program repeats it: a screen change loads
// a layout (whose document type, the string tables' definitions, is read once and kept); the
// string tables load at the start and on a language switch. A screen's start on top of its layout
// (element objects, onload scripts, and the script collection that follows every screen load) is
// not a table load: it is timed apart, and a second ratio counts it in.
int loads(int rounds)
{
    startGame();
    const char* const screens[] = {"missionresults", "loading", "splash", "offline", "chat",
                                   "persona", "spawn", "hud", "ingamemap", "settings"};

    // Milliseconds per round of one load.
    auto timed = [rounds](auto&& load) {
        const double t0 = now();
        for (int r = 0; r < rounds; ++r)
            load();
        return (now() - t0) / rounds * 1000.0;
    };
    // The files one round of a load opens, as the file layer opens them (each once, in the order
    // first opened; opens by other threads left out). The round is also the load's warm-up.
    auto filesRead = [](auto&& load) {
        static std::vector<std::string>* opened;
        static std::thread::id loader;
        std::vector<std::string> files;
        opened = &files;
        loader = std::this_thread::get_id();
        fileSetOpenWatch([](const char* path) {
            if (std::this_thread::get_id() != loader)
                return;
            char* real = realpath(path, nullptr);
            const std::string file = real ? real : path;
            std::free(real);
            if (std::find(opened->begin(), opened->end(), file) == opened->end())
                opened->push_back(file);
        });
        load();
        fileSetOpenWatch(nullptr);
        return files;
    };
    // The bare parse of those files (a DTD parsed as one; a file that is not XML ends its parse at
    // the first error, after libxml2 has opened and read it).
    auto bare = [&](const std::vector<std::string>& files) {
        return timed([&] {
            for (const std::string& path : files) {
                if (path.size() > 4 && path.compare(path.size() - 4, 4, ".dtd") == 0) {
                    if (xmlDtdPtr dtd = xmlParseDTD(nullptr, BAD_CAST path.c_str()))
                        xmlFreeDtd(dtd);
                } else if (xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr,
                                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)) {
                    xmlFreeDoc(doc);
                }
            }
        });
    };
    struct Table {
        const char* name;
        double program, libxml2;
        size_t files;
    };
    // One table: its files read, its loader timed, the bare parse of the same files timed.
    auto table = [&](const char* name, auto&& load) {
        const std::vector<std::string> files = filesRead(load);
        const double program = timed(load);
        return Table{name, program, bare(files), files.size()};
    };
    const Table tables[] = {
        table("vehicles", [] { vehLoadTypes(); }),
        table("materials", [] { obLoadMaterials(); }),
        table("presets", [] { qx3LoadPresets(); }),
        table("strings", [] { uiLoadLocalization("english"); }),
        table("layouts", [&] {
            for (const char* s : screens)
                delete kaui::LoadLayout((std::string(s) + ".uixml").c_str(), &uiDataFileOps);
        }),
    };
    const double screensLoaded = timed([&] {
        for (const char* s : screens)
            delete uiLoadScreen(s, false, false);
    });
    double program = 0, libxml2 = 0;
    for (const Table& t : tables) {
        figure((std::string("loads.program.") + t.name).c_str(), t.program, "ms");
        figure((std::string("loads.libxml2.") + t.name).c_str(), t.libxml2, "ms");
        figure((std::string("loads.files.") + t.name).c_str(), double(t.files), "files");
        program += t.program;
        libxml2 += t.libxml2;
    }
    const double layouts = tables[sizeof tables / sizeof tables[0] - 1].program;
    figure("loads.program", program, "ms");
    figure("loads.libxml2", libxml2, "ms");
    figure("loads.ratio", libxml2 > 0 ? program / libxml2 : 0.0, "x");
    figure("loads.screens.start", screensLoaded - layouts, "ms");
    figure("loads.ratio.with-screen-start", libxml2 > 0 ? (program - layouts + screensLoaded) / libxml2 : 0.0, "x");
    _exit(0);
}

// One remote tank of the other side driving a circle around the start point.
struct RemoteTank {
    uint32_t id;
    double radius, phase, speed;  // m, rad, rad/s
    double nextSend;              // s
};

// A position record of a remote tank at a world position (m): the identity goes with the first.
VEHICLE_UPDATE_HEADER remoteRecord(WEAPON_SPEC spec, const RemoteTank& t, uint16_t stamp, bool identity,
                                   double x, double y, double z)
{
    VEHICLE_UPDATE_HEADER u;
    std::memset(&u, 0, sizeof u);
    u.handle = t.id;
    u.flags = uint32_t(VUPD_MOTION) | (identity ? uint32_t(VUPD_IDENTITY) : 0u);
    u.timeStamp = u.timeStampCopy = stamp;
    if (identity) {
        u.spec = spec;
        u.country = u.spec.wCountry;
        std::snprintf(u.name, sizeof u.name, "driver%u", t.id);
        u.rank = 7;
    }
    const int32_t p[3] = {int32_t(x * 100.0), int32_t(y * 100.0), int32_t((z + 2000.0) * 100.0)};
    std::memcpy(u.absolute, p, sizeof p);
    std::memcpy(u.relative, p, sizeof p);
    return u;
}

int remote(double seconds, std::vector<int> counts)
{
    startGame();
    SysFramePacer pacer;
    runFirstFrame(pacer);
    play(pacer);
    const vehType* type = vehTypeGetById("Panzerwagen_1");
    if (!type) {
        std::fprintf(stderr, "bench_program: the demo has no type \"Panzerwagen_1\"\n");
        _exit(1);
    }
    FLOAT64VECTOR origin{};
    trnGetWorldOrigin(&origin);
    const float scale = engConfig.worldScale > 0.0f ? engConfig.worldScale : 1.0f;
    // The ground under a world position (m), or the origin's height where it is not loaded.
    auto ground = [&](double x, double y) {
        float h = 0.0f;
        if (!trnGetGroundHeight(float((x - origin.x) * scale), float((y - origin.y) * scale), &h))
            return origin.z;
        return double(h);
    };
    uint16_t stamp = 1;
    uint32_t nextId = 1000;
    // What one count's phases add up to.
    struct Totals {
        double cpu = 0, mainCpu = 0, elapsed = 0;
        long long frames = 0, triangles = 0, draws = 0;
    };
    std::vector<Totals> totals(counts.size());
    // The counts take turns, kRounds times, each for its share of the seconds: whatever the machine
    // does meanwhile (its speed drifts over seconds) falls on every count alike.
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round)
        for (size_t c = 0; c < counts.size(); ++c) {
            const int count = counts[c];
            std::vector<RemoteTank> tanks;
            for (int i = 0; i < count; ++i)
                tanks.push_back({nextId++, 30.0 + 270.0 * double(i % 10) / 9.0, 6.2831853 * double(i) / double(count),
                                 (i % 2 ? 1.0 : -1.0) * 8.0 / (30.0 + 270.0 * double(i % 10) / 9.0),
                                 0.2 * double(i) / double(count)});
            const double t0 = now();
            auto send = [&](RemoteTank& t, bool identity) {
                const double a = t.phase + t.speed * (now() - t0);
                const double x = origin.x + t.radius * std::cos(a), y = origin.y + t.radius * std::sin(a);
                vehProcessPositionUpdate(remoteRecord(type->WeaponSpec, t, stamp++, identity, x, y, ground(x, y)));
            };
            for (RemoteTank& t : tanks)
                send(t, true);
            // Let the models load before measuring.
            for (int f = 0; f < 60; ++f)
                sysmainLoopStep(pacer);
            long long triangles0 = 0, draws0 = 0;
            piGetDrawTotals(&triangles0, &draws0);
            const double cpu0 = cpuSeconds(), main0 = threadCpuSeconds(), m0 = now();
            int frames = 0;
            while (now() - m0 < seconds / kRounds) {
                const double t = now() - t0;
                for (RemoteTank& r : tanks)
                    if (t >= r.nextSend) {
                        send(r, false);
                        r.nextSend = t + 0.2;
                    }
                sysmainLoopStep(pacer);
                ++frames;
            }
            Totals& sum = totals[c];
            sum.elapsed += now() - m0;
            sum.cpu += cpuSeconds() - cpu0;
            sum.mainCpu += threadCpuSeconds() - main0;
            sum.frames += frames;
            long long triangles = 0, draws = 0;
            piGetDrawTotals(&triangles, &draws);
            sum.triangles += triangles - triangles0;
            sum.draws += draws - draws0;
            for (RemoteTank& t : tanks)
                vehRemoveVehicle(int(t.id), 0);
            for (int f = 0; f < 10; ++f)
                sysmainLoopStep(pacer);
        }
    double ratioBase = 0;
    for (size_t c = 0; c < counts.size(); ++c) {
        const Totals& sum = totals[c];
        const double frames = double(sum.frames > 0 ? sum.frames : 1);
        const std::string n = "remote." + std::to_string(counts[c]);
        figure((n + ".cpu").c_str(), sum.elapsed > 0 ? sum.cpu / sum.elapsed : 0.0, "cpu-s/s");
        figure((n + ".fps").c_str(), sum.elapsed > 0 ? double(sum.frames) / sum.elapsed : 0.0, "fps");
        // CPU time of one frame: the goal compares frames, not seconds.
        const double frameMs = sum.cpu / frames * 1000.0;
        figure((n + ".frame").c_str(), frameMs, "cpu-ms/frame");
        // The main thread's share: the game's own work and the GL calls it makes.
        figure((n + ".main").c_str(), sum.mainCpu / frames * 1000.0, "cpu-ms/frame");
        // What the frame asks of the GL: where the time between 10 and 200 goes (draw calls that
        // cost the driver per call, or triangles that cost the rasteriser per pixel).
        figure((n + ".triangles").c_str(), double(sum.triangles) / frames, "per-frame");
        figure((n + ".draws").c_str(), double(sum.draws) / frames, "per-frame");
        if (counts[c] == 10)
            ratioBase = frameMs;
        else if (counts[c] == 200)
            figure("remote.ratio", ratioBase > 0 ? frameMs / ratioBase : 0.0, "x");
    }
    _exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string mode = argc > 1 ? argv[1] : "";
    const char* arg = argc > 2 ? argv[2] : nullptr;
    try {
        if (mode == "empty-window")
            return emptyWindow();
        if (mode == "startup")
            return startup();
        if (mode == "frames")
            return frames(arg ? std::atof(arg) : 10.0);
        if (mode == "soak")
            return soak(arg ? std::atoi(arg) : 30);
        if (mode == "loads")
            return loads(arg ? std::atoi(arg) : 20);
        if (mode == "remote") {
            // Further arguments choose the counts (a profile of one count alone).
            std::vector<int> counts;
            for (int i = 3; i < argc; ++i)
                if (std::atoi(argv[i]) > 0)
                    counts.push_back(std::atoi(argv[i]));
            if (counts.empty())
                counts = {10, 50, 200};
            return remote(arg ? std::atof(arg) : 10.0, counts);
        }
    } catch (const char* text) {
        std::fprintf(stderr, "bench_program: %s\n", text);
        return 1;
    }
    std::fprintf(stderr, "usage: bench_program empty-window|startup|frames [s]|soak [cells]|loads [n]|remote [s [n...]]\n");
    return 2;
}
