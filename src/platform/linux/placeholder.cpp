// Keeps the library non-empty until its first implementation lands.
namespace lumvex::platform::linux_impl {
void placeholder() {}
} // namespace lumvex::platform::linux_impl
