// TKB_ADDRESS_SANITIZER is 1 in builds with AddressSanitizer (GCC's or Clang's), 0 otherwise: for
// the code that keeps memory of its own and, in such builds, lets the sanitizer see every block.
#ifndef TKBGROUP_ADDRESS_SANITIZER_H_
#define TKBGROUP_ADDRESS_SANITIZER_H_

#if defined(__SANITIZE_ADDRESS__)
#define TKB_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TKB_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TKB_ADDRESS_SANITIZER
#define TKB_ADDRESS_SANITIZER 0
#endif

#endif  // TKBGROUP_ADDRESS_SANITIZER_H_
