/*
 * Looks the password up on each call and registers it with the redactor before handing it out, so
 * text redacted later can leave it out.
 */
#include "Quillmark/Model/StoredFTPLogin.hpp"

#include "Diagnostics/Redactor.hpp"
#include "Hosting/FTPError.hpp"

namespace qm {

FTPLogin StoredFTPLogin::loadLogin() {
    const std::string account = settings_.passwordAccount();
    auto password = store_->read(account);
    if (!password)
        throw FTPError::passwordMissing(account);
    Redactor::registerSecret(*password);
    return FTPLogin{settings_.user, *password};
}

} // namespace qm
