// The script engine of the bridge tests: started once for the whole binary (the engine cannot
// start twice in one process) and shut down before exit.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kaui/src/ScriptObject.h"

// What the error reporter received.
struct CapturedReport {
    std::string message;
    std::string file;
    unsigned line;
    bool warning;
};

// Reports captured since the last Clear.
std::vector<CapturedReport>& CapturedReports();

// A script class of the tests: an int "speed" (tinyid 1), a read-only "name" (tinyid 2) and a
// method add(n) that adds to speed and answers the sum. Counts its live instances.
class Probe : public kaui::js::Object {
public:
    Probe();
    ~Probe() override;
    bool GetProperty(int tinyid, kaui::js::jsval* vp) override;
    bool SetProperty(int tinyid, kaui::js::jsval* vp) override;

    int32_t speed = 0;
    static int live;
};
