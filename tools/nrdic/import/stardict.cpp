// placeholder
#include "import.h"
bool importStardict(const std::vector<std::string> &, DicWriter &, ImportCounts &, std::string *error)
{
    *error = "stardict databases cannot be imported yet";
    return false;
}
