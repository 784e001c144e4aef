/*
 * Defines the DOS and OS/2 profiles and holds a pointer to the active one, DOS until SelectProfile
 * changes it; only the address is kept, so a selected profile must outlive its use.
 */
#include "runtime/profile.h"

namespace ds {

const Profile kDosProfile = {
    "DOS", "daystats", NumberReading::Dos, ReportFormat::Dos,
    /*ctrlCIsKey=*/true, /*ctrlZEndsText=*/true, /*lineMax=*/126,
    CommandLineRules::Dos, /*commandLineMax=*/126, /*denyWriters=*/false,
};

const Profile kOs2Profile = {
    "OS/2", "daystats-os2", NumberReading::Os2, ReportFormat::Os2,
    /*ctrlCIsKey=*/false, /*ctrlZEndsText=*/false, /*lineMax=*/253,
    CommandLineRules::Os2, /*commandLineMax=*/253, /*denyWriters=*/true,
};

static const Profile* g_profile = &kDosProfile;

const Profile& ActiveProfile() { return *g_profile; }
void SelectProfile(const Profile& p) { g_profile = &p; }

}  // namespace ds
