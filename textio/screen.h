#pragma once
namespace textio { class Screen {}; }
