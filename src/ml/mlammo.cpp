// The ammunition list files of a weapon's ammunition slots: "vehicles\ammo\<name>", one
// ammunition type a line.
#include <cstdio>
#include <cstring>

#include "app/core/file.h"
#include "ml/ml.h"
#include "ml/mlfile.h"
#include "weap/weap.h"

int mlReadAmmoFile(weapWeapon* weapon, const char* name, int slot)
{
    if (!weapon || !name || !name[0] || slot < 0 || slot >= 4)
        return 1;
    // The name stays inside the ammunition folder.
    if (std::strstr(name, "..") || name[0] == '/' || name[0] == '\\') {
        std::fprintf(stderr, "[mlReadAmmoFile] \"%s\": not a name inside vehicles\\ammo; refused\n", name);
        return 1;
    }
    char path[ML_PATH_SIZE];
    mlJoinPath(path, "vehicles\\ammo", name);
    const int handle = fileOpen(path);
    if (handle < 0)
        return 1;
    weapon->beltLength[slot] = 0;
    mlCopyName(weapon->ammoFile[slot], name);
    char line[ML_LINE_SIZE];
    while (mlReadLine(handle, line)) {
        size_t n = std::strlen(line);
        while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t'))
            line[--n] = '\0';
        if (n <= 1)
            continue;
        weapAmmoType* type = nullptr;
        vehFindAmmo(&type, line);
        // At most eight types a slot; further lines are ignored.
        if (type && weapon->beltLength[slot] < 8)
            weapon->beltAmmo[slot][weapon->beltLength[slot]++] = type;
    }
    fileClose(handle);
    return 0;
}
