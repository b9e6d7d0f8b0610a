#ifndef BRIMLOCK_CORE_DATABASE_INTERNAL_H
#define BRIMLOCK_CORE_DATABASE_INTERNAL_H

// The settings every Database of the process shares (Database::SetWorkerThreads,
// SetListingDecryption, SetFileLengthLimit), read by the files that make up the class: the file,
// the record changes, the block texts and the listing. For core/store/database*.cpp only.

#include <atomic>

#include "core/store/database.h"

namespace DatabaseSettings {

inline std::atomic<int> workerThreadSetting{0};
inline std::atomic<int> listingDecryption{static_cast<int>(ListingDecryption::Stepwise)};
inline std::atomic<long long> fileLengthLimit{Database::MaximumFileLength};

}  // namespace DatabaseSettings

#endif
