// Everything that differs between the DOS-behaviour and the OS/2-behaviour
// executables, in one place. The profile is chosen once, in main.
#pragma once

namespace ds {

enum class NumberReading { Dos, Os2 };
enum class ReportFormat { Dos, Os2 };
enum class CommandLineRules {
    Dos,  // blanks split; a parameter opening with a double quote runs to the closing one
    Os2,  // double quotes group, blanks and commas split
};

struct Profile {
    const char* name;
    const char* program;  // the executable, as the change log names it
    NumberReading numbers;
    ReportFormat report;
    bool ctrlCIsKey;     // DOS: Ctrl-C is an ordinary key; OS/2: it ends the run (306)
    bool ctrlZEndsText;  // DOS: Ctrl-Z ends a text file
    int lineMax;         // longest typed line
    CommandLineRules commandLine;
    int commandLineMax;  // longest command tail the system passes on
    bool denyWriters;    // open files bar other writers, where the host can
};

extern const Profile kDosProfile;
extern const Profile kOs2Profile;

const Profile& ActiveProfile();
void SelectProfile(const Profile& p);

}  // namespace ds

namespace ds {

// The profile this executable was built for: each of the two is compiled with
// its own DAYSTATS_OS2, and this is the one place that looks at it. Internal
// linkage: the library is compiled without it and never calls it.
static inline const Profile& BuiltProfile() {
#if DAYSTATS_OS2
    return kOs2Profile;
#else
    return kDosProfile;
#endif
}

}  // namespace ds
