// Keeps the library non-empty until its first implementation lands.
namespace lumvex::platform::sim {
void placeholder() {}
} // namespace lumvex::platform::sim
