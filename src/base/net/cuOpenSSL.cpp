#include "base/net/cuOpenSSL.h"

#include <openssl/crypto.h>

void InitOpenSSL()
{
    // The configuration file is still read when the library first needs it.
    [[maybe_unused]] static const bool done =
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
}

namespace
{
[[maybe_unused]] const bool gOpenSSLReady = (InitOpenSSL(), true);
} // namespace
