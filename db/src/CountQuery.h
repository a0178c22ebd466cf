// The statement that counts the rows of a query, for the count of a result
// read forward: the query itself as the subquery of a count.
#pragma once

#include <string>
#include <string_view>

namespace schedconv {

// "SELECT COUNT(*) FROM (<query>) AS counted" for a query that is one
// SELECT. The ORDER BY the query ends with is left out (it changes no count,
// costs a sort of every row, and SQL Server refuses it in a subquery) where
// nothing but its terms follows it at the query's own level; so are the
// semicolons and blanks at the end.
std::string CountQueryOf(std::string_view query);

}  // namespace schedconv
