#include "net/Signature.h"

namespace net {

SignatureCheck VerifyDetachedSignature(const std::string&, const std::string&, const std::string&,
                                       const std::string&) {
    return {false, "not verified"};
}

}  // namespace net
