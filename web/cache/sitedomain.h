#ifndef BRIMLOCK_WEB_SITEDOMAIN_H
#define BRIMLOCK_WEB_SITEDOMAIN_H

#include <string>

#include "web/exchange/wipingstorage.h"

// The registrable domain of a host by the public suffix rules (the Public Suffix List, read through
// libpsl from the system's copy): the part of the name that one owner registered, such as
// example.co.uk for mail.example.co.uk, or user.github.io for a page on it. A site's icons are cached
// under it, and a host without icons of its own shows its registrable domain's, never another
// name's that merely holds the same letters.
class SiteDomain {
public:
    SiteDomain() = delete;

    // The registrable domain of a host name, lower-cased and without a trailing dot (a port after
    // ":" kept); the host itself when it is an address or a public suffix itself, and as written
    // when it has no dot.
    // The host is an account's name as often as not: every copy made of it on the way is wiped.
    static WipingString Registrable(const WipingString& host);
    // A host (a port after ":" kept) lower-cased and without the trailing dot of a fully qualified
    // name: the form every name is compared and stored in.
    static WipingString Normalised(const WipingString& host);
};

#endif
