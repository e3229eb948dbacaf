#pragma once
// A read-only view of a parsed JSON document, for the data-file loader. Scene
// files are parsed with RapidJSON, which is several times faster than a DOM of
// std::maps; this view gives it the few operations the loader needs.
// Platform-internal: game code never sees it.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace bl {

class JsonView {
 public:
  JsonView() = default;
  explicit JsonView(const rapidjson::Value* v) : v_(v) {}

  bool is_null() const { return !v_ || v_->IsNull(); }
  bool is_boolean() const { return v_ && v_->IsBool(); }
  bool is_number() const { return v_ && v_->IsNumber(); }
  bool is_number_integer() const { return v_ && v_->IsInt64(); }
  bool is_string() const { return v_ && v_->IsString(); }
  bool is_array() const { return v_ && v_->IsArray(); }
  bool is_object() const { return v_ && v_->IsObject(); }

  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // A missing key or index reads as null.
  JsonView operator[](std::string_view key) const { return JsonView(find(key)); }
  JsonView operator[](std::size_t i) const {
    return JsonView(is_array() && i < v_->Size() ? &(*v_)[static_cast<rapidjson::SizeType>(i)] : nullptr);
  }
  std::size_t size() const {
    if (is_array()) return v_->Size();
    if (is_object()) return v_->MemberCount();
    return 0;
  }
  bool empty() const { return size() == 0; }

  template <class T>
  T get() const;

  bool operator==(std::string_view s) const { return is_string() && std::string_view(v_->GetString(), v_->GetStringLength()) == s; }
  bool operator!=(std::string_view s) const { return !(*this == s); }

  std::string dump() const {
    if (!v_) return "null";
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    v_->Accept(w);
    return std::string(buf.GetString(), buf.GetSize());
  }

  class MemberIt {
   public:
    explicit MemberIt(rapidjson::Value::ConstMemberIterator it) : it_(it) {}
    std::string key() const { return std::string(keyView()); }
    std::string_view keyView() const { return {it_->name.GetString(), it_->name.GetStringLength()}; }
    JsonView value() const { return JsonView(&it_->value); }
    MemberIt& operator++() {
      ++it_;
      return *this;
    }
    bool operator!=(const MemberIt& o) const { return it_ != o.it_; }

   private:
    rapidjson::Value::ConstMemberIterator it_;
  };
  // Members of an object, in file order (an empty range for anything else).
  MemberIt begin() const { return MemberIt(is_object() ? v_->MemberBegin() : empty_.MemberBegin()); }
  MemberIt end() const { return MemberIt(is_object() ? v_->MemberEnd() : empty_.MemberEnd()); }

 private:
  const rapidjson::Value* find(std::string_view key) const {
    if (!is_object()) return nullptr;
    for (auto it = v_->MemberBegin(); it != v_->MemberEnd(); ++it)
      if (std::string_view(it->name.GetString(), it->name.GetStringLength()) == key) return &it->value;
    return nullptr;
  }
  const rapidjson::Value* v_ = nullptr;
  static inline const rapidjson::Value empty_{rapidjson::kObjectType};
};

template <>
inline bool JsonView::get<bool>() const { return v_->GetBool(); }
template <>
inline double JsonView::get<double>() const { return v_->GetDouble(); }
template <>
inline float JsonView::get<float>() const { return static_cast<float>(v_->GetDouble()); }
// Callers check the range first; out of range reads as the nearest int, never
// as the low bits of a wider number.
template <>
inline int JsonView::get<int>() const {
  const double d = v_->GetDouble();
  if (!(d > -2147483648.0)) return -2147483647 - 1;
  if (!(d < 2147483647.0)) return 2147483647;
  return v_->IsInt64() ? static_cast<int>(v_->GetInt64()) : static_cast<int>(d);
}
template <>
inline std::string JsonView::get<std::string>() const { return std::string(v_->GetString(), v_->GetStringLength()); }

}  // namespace bl
