#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tovalune::server::accounts {

// A request as the platform sees it, free of any HTTP library's types.
struct Request {
  std::string method;                             // "GET", "POST", ...
  std::string path;                               // without the query
  std::multimap<std::string, std::string> query;  // decoded parameters
  std::map<std::string, std::string> headers;     // names in lower case
  std::string body;
  std::multimap<std::string, std::string> form;  // decoded fields of a form body
  std::string remote_address;

  std::string header(const std::string& lower_name) const;
  std::string param(const std::string& name) const;  // first query parameter, or ""
  std::string field(const std::string& name) const;  // first form field, or ""
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  void set_header(std::string name, std::string value);
  std::string header(const std::string& name) const;
};

}  // namespace tovalune::server::accounts
