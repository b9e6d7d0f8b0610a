#ifndef BRIMLOCK_TESTS_SUPPORT_LOCAL_ZONE_H
#define BRIMLOCK_TESTS_SUPPORT_LOCAL_ZONE_H

#include <cstdlib>
#include <ctime>
#include <string>

// Makes the process's local time zone the given one (a TZ value such as "America/New_York" or
// "XYZ+5") for the guard's life, and puts the previous one back afterwards.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        hadZone = old != nullptr;
        if (hadZone)
            previous = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalZone()
    {
        if (hadZone)
            setenv("TZ", previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    bool hadZone = false;
    std::string previous;
};

#endif
