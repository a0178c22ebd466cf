// The connection string handed to the driver.
#pragma once

#include <string>
#include <string_view>

namespace schedconv {

// The connection string with the user name and password added as UID and PWD
// attributes, each value in braces with every closing brace doubled; an empty
// user name or password adds nothing.
std::string WithCredentials(const std::string& connectionString, const std::string& userName,
                            const std::string& password);

// The connection string as the diagnostic log shows it: the values of the
// user name and password attributes (UID, PWD, and the User and Password
// some drivers read, in any case) written as ***, everything else as it is.
// A braced value ends at a closing brace that is not doubled; any other at
// the next semicolon.
std::string WithoutCredentials(std::string_view connectionString);

}  // namespace schedconv
