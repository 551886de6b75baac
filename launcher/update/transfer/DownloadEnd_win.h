#pragma once

#include <windows.h>

#include "launcher/update/transfer/DownloadEnd.h"

// The system's errors in the terms of a download's end.

// No connection, name not found, timed out, connection aborted or reset, an answer that is no
// HTTP: the line between the launcher and the server failed.
bool IsLineError(DWORD error);

// A certificate that could not be trusted, no secure channel, or a secure download redirected
// to plain HTTP.
bool IsSecurityError(DWORD error);

// DiskFull for a full disk, else `otherwise`.
DownloadEnd EndOfFileError(DWORD error, DownloadEnd otherwise);
