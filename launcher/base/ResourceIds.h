#pragma once

// Resource and control ids of LoginTarn.exe, shared by LoginTarn.rc and the code. Plain
// macros, so the resource compiler reads them too.

#define IDI_LAUNCHER 128  // icon group
#define IDS_TITLE 128     // window title "Zorvath"

#define IDR_DEFAULT_SETTINGS 224  // "DATA": the embedded default settings text
#define IDR_SKIN 215              // "DATA": packed skin
#define IDR_SPLASH 216            // "DATA": splash picture (JPEG), also written as ExpData\Logo.jpg
#define IDR_PROGRESS_TRACK 231    // "DATA": packed progress track

#ifndef RC_INVOKED
// The type of the "DATA" resources above.
constexpr char kDataResourceType[] = "DATA";
#endif

#define IDB_CLOSE 203
#define IDB_MINIMISE 204
#define IDB_FILL_LEFT 205
#define IDB_FILL_RIGHT 206
#define IDB_FILL_MIDDLE 207
#define IDB_SERVICE 217
#define IDB_PAY 218
#define IDB_HOME 219
#define IDB_FORUM 220

// Child controls: the buttons' command ids and the two progress bars.
#define IDC_CLOSE 144
#define IDC_MINIMISE 145
#define IDC_FILE_BAR 147
#define IDC_TOTAL_BAR 150
#define IDC_SERVICE 151
#define IDC_PAY 152
#define IDC_HOME 153
#define IDC_FORUM 154
