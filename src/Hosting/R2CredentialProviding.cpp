/*
 * Keeps one key pair and registers its secret during construction, before loadCredentials can
 * return it.
 */
#include "Hosting/R2CredentialProviding.hpp"

#include "Diagnostics/Redactor.hpp"

namespace qm {

StaticR2Credentials::StaticR2Credentials(R2Credentials value) : value_(std::move(value)) {
    Redactor::registerSecret(value_.secretAccessKey);
}

} // namespace qm
