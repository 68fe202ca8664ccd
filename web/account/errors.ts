// Failures of the account platform's client.

export class ZarvoError extends Error {
  constructor(message: string, options?: ErrorOptions) {
    super(message, options);
    this.name = "ZarvoError";
  }
}

/** The client lacks what it needs to build the platform's addresses. */
export class ConfigurationError extends ZarvoError {
  constructor(message: string) {
    super(message);
    this.name = "ConfigurationError";
  }
}

/** A token endpoint refused the token or gave none. */
export class InvalidTokenError extends ZarvoError {
  constructor(message: string) {
    super(message);
    this.name = "InvalidTokenError";
  }
}
