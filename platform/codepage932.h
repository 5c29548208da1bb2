// Code page 932 as the Windows conversions give it, for the platforms that
// have no ANSI code page of their own. Internal to the platform layer.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform::cp932 {

// As MultiByteToWideChar with invalid-sequence rejection: false at the first
// byte sequence that is no character (`fault` tells where).
bool Decode(const std::string& bytes, std::u16string& out, DecodeFault* fault);
// As WideCharToMultiByte with the default character and no best fit: one
// code unit at a time, '?' for each one without a mapping (surrogates too).
std::string Encode(const std::u16string& text);

}  // namespace platform::cp932
