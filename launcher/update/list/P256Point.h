#pragma once

#include "launcher/update/list/SignatureFormats.h"

// Whether X and Y name a point of the curve P-256: both below the field prime and
// y^2 = x^3 - 3x + b there. A key that is no such point is no key at all; some of the
// system's ECDSA implementations take it anyway and only fail every verification, which
// would look like a bad signature rather than a bad key.
bool IsPointOnP256(const EcPoint& point);
