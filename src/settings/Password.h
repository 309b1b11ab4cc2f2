#pragma once
// The login password. What is stored from now on is an Argon2id hash; the old reversible
// substitution form is still read so that existing set.dll files keep working.
#include <string>

namespace usws::password {

// Typed text as compared: half-width characters, every space removed.
std::string normalize(const std::string& typed);

// The old substitution: letters (any case) and digits to double-byte characters, and back.
std::string encodeSubstitution(const std::string& plain);
std::string decodeSubstitution(const std::string& stored);

// An Argon2id hash string ("$argon2id$...") of the normalised password.
std::string hash(const std::string& plain);
bool isHash(const std::string& stored);
// True when `plain` (already normalised) matches the stored value in either form.
// An empty stored value means "no password": only the empty text matches.
bool verify(const std::string& plain, const std::string& stored);

}  // namespace usws::password
