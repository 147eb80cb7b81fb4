// Root component, routes and window component come here.
