#include "list_writer.h"

#include <algorithm>

#include "xmlrpc_value.h"

namespace emulator {
namespace {

// Once the first record is written: room for the most records the list can have, at twice the
// first one's size each, so that a long list is not copied whenever it outgrows its buffer. Room
// that a shorter list leaves unused costs address space only: large buffers are mapped, and their
// pages taken as they are first written.
void MakeRoom(std::string& text, std::size_t most) { text.reserve(text.size() * most * 2); }

// JSON as the transport dumps it: no blanks, members in name order, and scalars written by the
// JSON library itself, so that numbers and texts come out alike.
class JsonListWriter final : public ListWriter {
 public:
  JsonListWriter(const Mask& mask, std::size_t most) : mask_(mask), most_(most) { text_ += '['; }

  void Add(const json& record) override {
    Separate();
    View(record, mask_);
    if (++size_ == 1) MakeRoom(text_, most_);
  }

  WrittenList Finish() override {
    text_ += ']';
    return {std::move(text_), size_};
  }

 private:
  // A comma before every member or element but the first.
  void Separate() {
    if (text_.back() != '[' && text_.back() != '{') text_ += ',';
  }

  void Name(const std::string& name) {
    Separate();
    const bool plain =
        std::ranges::all_of(name, [](unsigned char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (plain) {
      text_ += '"';
      text_ += name;
      text_ += "\":";
    } else {
      scalars_.dump(json(name), false, false, 0);
      text_ += ':';
    }
  }

  // The masked view of a value (ApplyMask), or its own properties when the mask names nothing
  // (LocalProperties).
  void View(const json& v, const Mask& mask) {
    if (v.is_array()) {
      text_ += '[';
      for (const auto& element : v) {
        Separate();
        View(element, mask);
      }
      text_ += ']';
    } else if (v.is_object() && mask.fields.empty()) {
      text_ += '{';
      for (const auto& [name, member] : v.get_ref<const json::object_t&>()) {
        if (!IsOwnProperty(name, member)) continue;
        Name(name);
        scalars_.dump(member, false, false, 0);
      }
      text_ += '}';
    } else if (v.is_object()) {
      text_ += '{';
      for (const auto& [name, sub] : mask.fields) {
        const json* member = ShownMember(v, name);
        if (member == nullptr) continue;
        Name(name);
        sub.fields.empty() ? Whole(*member) : View(*member, sub);
      }
      text_ += '}';
    } else {
      scalars_.dump(v, false, false, 0);
    }
  }

  // A value without its bookkeeping members (StripInternal).
  void Whole(const json& v) {
    if (v.is_array()) {
      text_ += '[';
      for (const auto& element : v) {
        Separate();
        Whole(element);
      }
      text_ += ']';
    } else if (v.is_object()) {
      text_ += '{';
      for (const auto& [name, member] : v.get_ref<const json::object_t&>()) {
        if (name.starts_with("_")) continue;
        Name(name);
        Whole(member);
      }
      text_ += '}';
    } else {
      scalars_.dump(v, false, false, 0);
    }
  }

  const Mask& mask_;
  const std::size_t most_;
  std::string text_;
  std::size_t size_ = 0;
  nlohmann::detail::serializer<json> scalars_{nlohmann::detail::output_adapter<char>(text_), ' ',
                                              json::error_handler_t::replace};
};

// XML-RPC values as AppendXmlRpcValue writes them: null elements and members left out, lists
// and structs with nothing in them in their empty forms.
class XmlRpcListWriter final : public ListWriter {
 public:
  XmlRpcListWriter(const Mask& mask, std::size_t most) : mask_(mask), most_(most), list_(Open(kArray)) {}

  void Add(const json& record) override {
    if (!record.is_null()) View(record, mask_, "");
    if (++size_ == 1) MakeRoom(text_, most_);
  }

  WrittenList Finish() override {
    Close(kArray, list_);
    return {std::move(text_), size_};
  }

 private:
  struct Container {
    std::string_view opening, empty, closing;
  };
  static constexpr Container kArray{"<value><array><data>", "<value><array><data/></array></value>",
                                    "</data></array></value>"};
  static constexpr Container kStruct{"<value><struct>", "<value><struct/></value>", "</struct></value>"};

  // Opening a container answers where its content starts.
  std::size_t Open(const Container& c) {
    text_ += c.opening;
    return text_.size();
  }
  void Close(const Container& c, std::size_t content) {
    if (text_.size() == content) {
      text_.erase(content - c.opening.size());
      text_ += c.empty;
    } else {
      text_ += c.closing;
    }
  }

  void BeginMember(const std::string& name) {
    text_ += "<member>";
    AppendXmlRpcElement(text_, "name", name);
  }

  // The masked view of a value (ApplyMask), or its own properties when the mask names nothing
  // (LocalProperties); `key` names the member that holds it.
  void View(const json& v, const Mask& mask, std::string_view key) {
    if (v.is_array()) {
      const std::size_t content = Open(kArray);
      for (const auto& element : v) {
        if (!element.is_null()) View(element, mask, key);
      }
      Close(kArray, content);
    } else if (v.is_object() && mask.fields.empty()) {
      const std::size_t content = Open(kStruct);
      for (const auto& [name, member] : v.get_ref<const json::object_t&>()) {
        if (!IsOwnProperty(name, member)) continue;
        BeginMember(name);
        AppendXmlRpcValue(text_, member, name);
        text_ += "</member>";
      }
      Close(kStruct, content);
    } else if (v.is_object()) {
      const std::size_t content = Open(kStruct);
      for (const auto& [name, sub] : mask.fields) {
        const json* member = ShownMember(v, name);
        if (member == nullptr) continue;
        BeginMember(name);
        sub.fields.empty() ? AppendXmlRpcValue(text_, *member, name) : View(*member, sub, name);
        text_ += "</member>";
      }
      Close(kStruct, content);
    } else {
      AppendXmlRpcValue(text_, v, key);
    }
  }

  const Mask& mask_;
  const std::size_t most_;
  std::string text_;
  std::size_t size_ = 0;
  const std::size_t list_;  // where the list's content starts
};

}  // namespace

std::unique_ptr<ListWriter> MakeListWriter(AnswerFormat format, const Mask& mask, std::size_t most) {
  if (format == AnswerFormat::XmlRpc) return std::make_unique<XmlRpcListWriter>(mask, most);
  return std::make_unique<JsonListWriter>(mask, most);
}

}  // namespace emulator
