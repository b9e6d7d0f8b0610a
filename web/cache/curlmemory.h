#ifndef BRIMLOCK_WEB_CURLMEMORY_H
#define BRIMLOCK_WEB_CURLMEMORY_H

// libcurl's memory, wiped when it goes: the addresses it is given are made of records' fields (an
// account's name is its site's host), and it copies them into its handles, its connection cache and
// the requests it writes. Every block libcurl frees (or moves by growing it) is overwritten first.
namespace CurlMemory {

// curl_global_init with the wiping allocator (once, before any other libcurl call).
int GlobalInit(long flags);

}  // namespace CurlMemory

#endif
