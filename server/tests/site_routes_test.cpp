/*
 * Builds a small site in a temporary folder and hands requests straight to the route handler, with
 * no network between. One test checks status, body and headers of files that exist; the other asks
 * for paths that lead out of the folder, or to nothing, and expects 404 for each.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "http/account_routes.h"
#include "test_support.h"

namespace tovalune::server::http {
namespace {

Response get(SiteRoutes& site, const std::string& path, const std::string& method = "GET") {
  Request req;
  req.method = method;
  req.path = path;
  Response out;
  // The callback fills a local variable, so this helper relies on handle answering before it
  // returns.
  site.handle(req, [&](Response r) { out = std::move(r); });
  return out;
}

struct SiteFolder {
  // Declared before root, because root is built from outside.path.
  testing::TempDir outside;
  std::filesystem::path root;
  SiteFolder() : root(outside.path / "site") {
    std::filesystem::create_directories(root / "assets");
    std::ofstream(root / "index.html") << "<p>app</p>";
    std::ofstream(root / "assets" / "app.js") << "run()";
    // Lies beside the site folder, one ".." above it, so a path that escapes would find real
    // content.
    std::ofstream(outside.path / "secret.txt") << "private";
    std::filesystem::create_symlink(outside.path / "secret.txt", root / "link.txt");
  }
};

TEST(SiteRoutes, ServesTheFolderFilesWithTheirTypes) {
  SiteFolder folder;
  SiteRoutes site(folder.root);
  Response index = get(site, "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, "<p>app</p>");
  EXPECT_EQ(index.header("Content-Type"), "text/html");
  EXPECT_EQ(index.header("X-Content-Type-Options"), "nosniff");
  Response script = get(site, "/assets/app.js");
  EXPECT_EQ(script.body, "run()");
  EXPECT_EQ(script.header("Content-Type"), "text/javascript");
  EXPECT_EQ(get(site, "/assets/app.js", "POST").status, 405);
}

TEST(SiteRoutes, NothingOutsideTheFolderIsServed) {
  SiteFolder folder;
  SiteRoutes site(folder.root);
  for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/assets/../../secret.txt",
                           "/link.txt", "/missing.html", "/assets/%2E%2E%2F..%2Fsecret.txt"}) {
    Response r = get(site, path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body.find("private"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace tovalune::server::http
