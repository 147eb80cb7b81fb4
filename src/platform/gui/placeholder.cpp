// Window shell and web view come here.
