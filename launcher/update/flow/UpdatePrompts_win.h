#pragma once

#include <string>

// The boxes an update puts to the player, all in the style of the multi-client question: no
// owner window, the game's name as caption.

// The multi-client question: true when no other game client runs, or when the player
// answered OK (the other clients are then ended); false when the update is to be skipped.
bool AgreeToCloseOtherClients();

// A Retry/Cancel box of the update; true for Retry.
bool AskUpdateRetry(const std::wstring& text);
