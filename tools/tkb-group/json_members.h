// Reading members of the JSON documents the hosts parse (grouping requests and responses, the
// schema), one way everywhere: by the first member of the name, as the plug-in reads them.
#ifndef TKBGROUP_TOOLS_TKB_GROUP_JSON_MEMBERS_H_
#define TKBGROUP_TOOLS_TKB_GROUP_JSON_MEMBERS_H_

#include <rapidjson/document.h>

#include <string>

namespace tkbtool {

// The string of member `name` of `object`, or "" when it is absent or no string. *there, when
// given, tells whether the member is there at all.
std::string StringMember(const rapidjson::Value& object, const char* name, bool* there = nullptr);

// A value as the output files show it: a string as it is, a boolean as "true" or "false", a list
// as its elements so shown joined with ";", anything else as "".
std::string TextOf(const rapidjson::Value& value);
// TextOf of member `name` of `object`, or "" when it is absent.
std::string MemberText(const rapidjson::Value& object, const char* name);

// Whether member `name` of `object` is the boolean true.
bool MemberTrue(const rapidjson::Value& object, const char* name);

// Member `name` of `object` when it is a list, else null.
const rapidjson::Value* ArrayMember(const rapidjson::Value& object, const char* name);

}  // namespace tkbtool

#endif  // TKBGROUP_TOOLS_TKB_GROUP_JSON_MEMBERS_H_
