#include "engine_abi.hpp"

#include <nlohmann/json.hpp>

#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace yf::tools {
namespace {

using Json = nlohmann::json;

constexpr int kUnknownSlots = 3;  // QueryInterface, AddRef, Release

bool is_guid(const std::string& text) {
  static const std::regex guid(
      "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
  return std::regex_match(text, guid);
}

// "76eceacb-0462-4d94-ac83-423a6793775e" -> "{0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, ...}}"
std::string guid_initialiser(const std::string& iid) {
  std::string hex;
  for (char c : iid)
    if (c != '-') hex += c;
  std::ostringstream out;
  out << "{0x" << hex.substr(0, 8) << ", 0x" << hex.substr(8, 4) << ", 0x" << hex.substr(12, 4)
      << ", {";
  for (int i = 0; i < 8; ++i) out << (i ? ", " : "") << "0x" << hex.substr(16 + 2 * i, 2);
  out << "}}";
  return out.str();
}

bool is_identifier(const std::string& text) {
  static const std::regex identifier("[A-Za-z_][A-Za-z0-9_]*");
  return std::regex_match(text, identifier);
}

// Parameter types are C declarator types such as "const LPCWSTR" or "ICoreWebView2Settings**".
bool is_parameter_type(const std::string& text) {
  static const std::regex type("(const )?[A-Za-z_][A-Za-z0-9_]*( ?\\*{1,3})?");
  return std::regex_match(text, type);
}

std::set<std::string> engine_types_in(const std::string& type, const char* prefix) {
  std::set<std::string> found;
  static const std::regex word("[A-Za-z_][A-Za-z0-9_]*");
  for (auto it = std::sregex_iterator(type.begin(), type.end(), word); it != std::sregex_iterator();
       ++it)
    if (it->str().starts_with(prefix)) found.insert(it->str());
  return found;
}

}  // namespace

Result<std::string> render_engine_abi_header(std::string_view json) {
  const Json data = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!data.is_object() || !data.contains("interfaces") || !data["interfaces"].is_array() ||
      !data.contains("enums") || !data["enums"].is_array())
    return Error{"the ABI data needs the arrays \"interfaces\" and \"enums\""};

  std::ostringstream enums, structs, forward, interfaces, iids;
  std::set<std::string> value_type_names, interface_names, forward_only;
  try {
    for (const Json& item : data["enums"]) {
      const auto name = item.at("name").get<std::string>();
      if (!is_identifier(name) || !value_type_names.insert(name).second)
        return Error{"enum '" + name + "' is declared twice or is no identifier"};
      // Every enum of the engine is 32 bits wide.
      enums << "enum " << name << " : std::int32_t {\n";
      for (const Json& value : item.at("values")) {
        const auto value_name = value.at("name").get<std::string>();
        if (!is_identifier(value_name)) return Error{"bad enum value name '" + value_name + "'"};
        const auto number = value.at("value").get<std::int64_t>();
        // Flag sets such as ..._ALL use the whole 32 bits.
        enums << "  " << value_name << " = static_cast<std::int32_t>(" << number << "LL),\n";
      }
      enums << "};\n";
    }

    // Plain value types passed by value, such as a colour; their fields are Windows types.
    for (const Json& item : data.value("structs", Json::array())) {
      const auto name = item.at("name").get<std::string>();
      if (!is_identifier(name) || !value_type_names.insert(name).second)
        return Error{"struct '" + name + "' is declared twice or is no identifier"};
      structs << "struct " << name << " {\n";
      for (const Json& field : item.at("fields")) {
        const auto type = field.at("type").get<std::string>();
        const auto field_name = field.at("name").get<std::string>();
        if (!is_identifier(type) || !is_identifier(field_name))
          return Error{name + ": bad field '" + type + " " + field_name + "'"};
        structs << "  " << type << " " << field_name << ";\n";
      }
      structs << "};\n";
    }

    std::map<std::string, int> slot_count{{"IUnknown", kUnknownSlots}};
    for (const Json& item : data["interfaces"]) {
      const auto name = item.at("name").get<std::string>();
      const auto base = item.at("base").get<std::string>();
      const auto iid = item.at("iid").get<std::string>();
      const int first_slot = item.at("first_slot").get<int>();
      if (!is_identifier(name) || !interface_names.insert(name).second)
        return Error{"interface '" + name + "' is declared twice or is no identifier"};
      if (!is_guid(iid)) return Error{"the IID of " + name + " is not a GUID: " + iid};
      const auto base_slots = slot_count.find(base);
      if (base_slots == slot_count.end())
        return Error{name + " derives from " + base + ", which is not declared before it"};
      if (first_slot != base_slots->second)
        return Error{name + ": first slot " + std::to_string(first_slot) + ", but " + base +
                     " has " + std::to_string(base_slots->second) + " slots"};

      interfaces << "// slots " << first_slot << "..";
      std::ostringstream methods;
      int slot = first_slot;
      for (const Json& method : item.at("methods")) {
        const auto method_name = method.at("name").get<std::string>();
        if (!is_identifier(method_name)) return Error{name + ": bad method name " + method_name};
        if (method.value("returns", "HRESULT") != "HRESULT")
          return Error{name + "::" + method_name + " does not return HRESULT"};
        methods << "  virtual HRESULT STDMETHODCALLTYPE " << method_name << "(";
        bool first = true;
        for (const Json& param : method.at("params")) {
          const auto type = param.at("type").get<std::string>();
          const auto param_name = param.at("name").get<std::string>();
          if (!is_parameter_type(type) || !is_identifier(param_name))
            return Error{name + "::" + method_name + ": bad parameter '" + type + " " + param_name +
                         "'"};
          for (const auto& used : engine_types_in(type, "COREWEBVIEW2_"))
            if (!value_type_names.contains(used))
              return Error{name + "::" + method_name + " uses " + used + ", which is not declared"};
          for (const auto& used : engine_types_in(type, "ICoreWebView2")) forward_only.insert(used);
          methods << (first ? "" : ", ") << type << " " << param_name;
          first = false;
        }
        methods << ") = 0;  // slot " << slot++ << "\n";
      }
      slot_count[name] = slot;
      interfaces << slot - 1 << "\nstruct " << name << " : public " << base << " {\n"
                 << methods.str() << "};\n";
      iids << "inline constexpr GUID IID_" << name << " = " << guid_initialiser(iid) << ";\n";
      iids << "template <> inline constexpr const GUID* kInterfaceId<" << name << "> = &IID_"
           << name << ";\n";
      forward_only.insert(name);
    }
  } catch (const Json::exception& error) {
    return Error{std::string("malformed ABI data: ") + error.what()};
  }

  for (const auto& name : forward_only) forward << "struct " << name << ";\n";

  std::ostringstream header;
  header << "// Generated from engine_abi.json by make_engine_abi; do not edit.\n"
            "#pragma once\n\n#include <windows.h>\n\n#include <objidl.h>\n#include <oaidl.h>\n\n"
            "#include <cstdint>\n\nnamespace yf::engine_abi {\n\n"
            "// 8 bytes, written by add_* methods and passed by value to remove_* methods.\n"
            "struct EventRegistrationToken {\n  std::int64_t value;\n};\n\n"
         << enums.str() << "\n"
         << structs.str() << "\n"
         << forward.str() << "\n"
         << interfaces.str() << "\n"
         << "// The IID of each interface, for QueryInterface and for the objects we implement.\n"
            "template <typename Interface>\ninline constexpr const GUID* kInterfaceId = nullptr;\n"
         << iids.str() << "\n}  // namespace yf::engine_abi\n";
  return header.str();
}

Result<std::string> render_engine_abi_stubs(std::string_view json) {
  // The declarations must be sound first; the stubs rely on them.
  if (auto header = render_engine_abi_header(json); !header) return header.error();
  const Json data = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  std::ostringstream stubs;
  stubs << "// Generated from engine_abi.json by make_engine_abi; do not edit.\n"
           "#pragma once\n\n#include \"engine_abi.gen.hpp\"\n\nnamespace yf::engine_abi {\n\n";
  std::set<std::string> stubbed;
  for (const Json& item : data["interfaces"]) {
    const auto name = item["name"].get<std::string>();
    const auto base = item["base"].get<std::string>();
    const std::string parent = base == "IUnknown" ? "Interface" : base + "Stub<Interface>";
    if (base != "IUnknown" && !stubbed.contains(base)) continue;
    stubbed.insert(name);
    stubs << "template <typename Interface = " << name << ">\nstruct " << name << "Stub : public "
          << parent << " {\n";
    for (const Json& method : item["methods"]) {
      stubs << "  HRESULT STDMETHODCALLTYPE " << method["name"].get<std::string>() << "(";
      bool first = true;
      for (const Json& param : method["params"]) {
        stubs << (first ? "" : ", ") << param["type"].get<std::string>();
        first = false;
      }
      stubs << ") override { return E_NOTIMPL; }\n";
    }
    stubs << "};\n";
  }
  stubs << "\n}  // namespace yf::engine_abi\n";
  return stubs.str();
}

}  // namespace yf::tools
