#pragma once
// The HTML of the account pages: plain forms, German, no scripts.
#include "syncstore.h"

#include <string>
#include <vector>

namespace zf::server {

std::string htmlEscape(const std::string& text);

std::string createPage(const std::string& csrf, const std::string& message, const std::string& name = {});
std::string createdPage(const std::string& key, const std::string& user, const std::string& admin);
std::string loginPage(const std::string& key, const std::string& csrf, const std::string& message);
std::string managePage(const std::string& key, const std::string& admin, const std::vector<UserRecord>& users,
                       const std::string& csrf, const std::string& message);
std::string notFoundPage();
std::string signupClosedPage();
// How to set up an account and what the sync light in the program says; it takes no input at all, so that
// the same page can be installed with the program for when no server is set.
std::string helpPage();

} // namespace zf::server
